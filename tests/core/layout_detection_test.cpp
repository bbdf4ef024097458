// The layout of a sprite file found from its bytes: a cel directory that checks exactly, else
// the name.

#include "core/layout_detection.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/sprite_writer.hpp"
#include "drawn_picture.hpp"

namespace {

using spritegif::Layout;
using Bytes = std::vector<std::uint8_t>;

// Each value goes out as four bytes, low byte first, whatever the byte order of the machine: 16
// becomes 16, 0, 0, 0.
Bytes words(const std::vector<std::uint32_t>& values) {
    Bytes bytes;
    for (const std::uint32_t value : values)
        bytes.insert(bytes.end(), {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                   std::uint8_t(value >> 24)});
    return bytes;
}

// Pads a bare directory up to the size that its end word names. resize would also cut, so size
// must not be below the bytes given: the three words of {1, 16, 18} are 12 bytes and get 6 more.
Bytes with_tail(Bytes bytes, std::size_t size) {
    bytes.resize(size, 0x80);
    return bytes;
}

TEST(DetectLayout, TakesCelForAnExactDirectoryElseGoesByTheName) {
    const spritegif::Picture gem = spritegif::gem_picture();
    const Bytes cel = spritegif::cel_file({gem, gem, gem});
    Bytes cel_one_byte_longer = cel;
    cel_one_byte_longer.push_back(0);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string image;
        Layout layout;
    };
    // An exact directory of n frames is n + 2 words: the count, n offsets and the file's size. For
    // {2, 16, 17, 18} that is 16 bytes, where the first frame starts, and the file ends at 18. In
    // 32 bits 4 * (0xFFFFFFFF + 2) wraps round to 4, the very offset given with that count, so a
    // wrapped product must not pass for a match. After a failed check even a .cel name gives cow.
    const std::vector<Case> cases{
        {"cel file of three frames, any name", cel, "hero.cow", Layout::cel},
        {"cel file of one frame named .cl2", spritegif::cel_file({gem}), "hero.cl2", Layout::cel},
        {"cow file", spritegif::cow_file({{gem}, {gem, gem}}), "hero.cel", Layout::cow},
        {"cl2 file", spritegif::cl2_file({{gem}}), "HERO.CL2", Layout::cl2},
        {"cl2 file, mixed case", spritegif::cl2_file({{gem}}), "sub/hero.Cl2", Layout::cl2},
        {"cl2 file named otherwise", spritegif::cl2_file({{gem}}), "hero.cl2.bak", Layout::cow},
        {"empty file", {}, "hero.cel", Layout::cow},
        {"empty .cl2 file", {}, ".cl2", Layout::cl2},
        {"one byte past the end word", cel_one_byte_longer, "hero.cel", Layout::cow},
        {"count 0", words({0, 8}), "hero.cel", Layout::cow},
        {"first offset behind a gap", with_tail(words({1, 16, 18}), 18), "hero.cel", Layout::cow},
        {"offsets not rising", with_tail(words({2, 16, 20, 20}), 20), "hero.cel", Layout::cow},
        {"offsets falling back", with_tail(words({2, 16, 24, 20}), 24), "hero.cel", Layout::cow},
        {"exact, frames of one byte", with_tail(words({2, 16, 17, 18}), 18), "hero.cow", Layout::cel},
        {"count past the file", words({0x7FFFFFFF, 8}), "hero.cel", Layout::cow},
        {"count with its top bit set", with_tail(words({0xFFFFFFFF, 4}), 8), "hero.cel", Layout::cow},
        {"directory cut short", words({3, 20, 21}), "hero.cel", Layout::cow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spritegif::MemorySource source{c.bytes};
        EXPECT_EQ(spritegif::detect_layout(source, c.image), c.layout);
    }
}

// A directory longer than one read of it, checked to its last word.
TEST(DetectLayout, ChecksEveryWordOfALongDirectory) {
    const std::uint32_t count = 3000;
    std::vector<std::uint32_t> directory{count};
    // 3000 frames take 3002 words, so the first one starts at 12008. The loop runs on to k ==
    // count to add the end word, 15008, which is also the file's size.
    const std::uint32_t first = 4 * (count + 2);
    for (std::uint32_t k = 0; k <= count; ++k) directory.push_back(first + k);
    const Bytes exact = with_tail(words(directory), first + count);
    spritegif::MemorySource exact_source{exact};
    EXPECT_EQ(spritegif::detect_layout(exact_source, "a.cow"), Layout::cel);

    // Word 2500 drops from 14507 to 14506, equal to the word before it, while the first offset,
    // the end word and the size stay right. Nothing but this pair can turn the answer to cow.
    directory[2500] = directory[2499];
    const Bytes flat = with_tail(words(directory), first + count);
    spritegif::MemorySource flat_source{flat};
    EXPECT_EQ(spritegif::detect_layout(flat_source, "a.cow"), Layout::cow);
}

}  // namespace

// Grouped CEL files (cow) through the built converter: the chain of groups from offset 32, the
// names of groups and frames, the merge script, and the walks that must end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::append_u32;
using spritegif::draw;
using spritegif::encode_cel_runs;
using spritegif::Picture;
using spritegif::grouped_file_header_size;
using test_support::Bytes;
using test_support::joined;
using Names = std::vector<std::string>;

// One conversion of hero.cow (or hero.cel) in a folder of its own.
struct CowConversion : test_support::SpriteFolder {
    explicit CowConversion(const Bytes& image, const std::string& type = "cow")
        : result(convert(type, "hero." + type, image)) {}
    std::string script() const { return text("hero.bat"); }

    test_support::RunResult result;
};

// Every row ends in a run that the next row's first run continues, so every row end is a break.
const Picture two_rows_of_16 = draw({"ABCDEFGHIJKLMNOP", "abcdefghijklmnop"});  // 34 bytes of runs
const Picture four_rows_of_9 = draw({"123456789", "234567891", "345678912", "456789123"});  // 40
const Picture two_rows_of_4 = draw({"wxyz", "WXYZ"});                                 // 10
const Picture ring_of_4 = draw({".##.", ".#@.", ".@#.", ".##."}, "#@");               // 20
const Picture two_rows_of_9 = draw({"987654321", "#########"});                       // 20

Bytes header_then(const Bytes& groups) {
    return joined({Bytes(grouped_file_header_size, spritegif::file_header_filler), groups});
}

// A group of two frames, each behind its frame header; its end word is its size.
Bytes two_frame_group() {
    return spritegif::frame_directory_with_frames(
        {encode_cel_runs(two_rows_of_4), encode_cel_runs(ring_of_4)}, true);
}

// A group directory of the given count and end word and nothing else.
Bytes bare_directory(std::uint32_t count, std::uint32_t end_word) {
    Bytes directory;
    append_u32(directory, count);
    append_u32(directory, end_word);
    return directory;
}

std::uint32_t word_at(const Bytes& bytes, std::size_t offset) {
    std::uint32_t word = 0;
    for (int k = 3; k >= 0; --k) word = word << 8 | bytes.at(offset + static_cast<std::size_t>(k));
    return word;
}

const std::string two_frame_group_000_lines =
    "gifmerge -0,0,0 -20 -l0 hero_000_000.gif hero_000_001.gif > hero_000.gif\r\n"
    "del hero_000_000.gif\r\n"
    "del hero_000_001.gif\r\n";

TEST(CowFile, TwoGroupsOfFiveFramesStepByTheirEndWords) {
    const Bytes image = spritegif::cow_file({{two_rows_of_16, four_rows_of_9}, {two_rows_of_4, ring_of_4, two_rows_of_9}});
    ASSERT_EQ(image.size(), 242u);
    // Group 0 at 32 with start words 16 and 60 and end word 110; group 1 at 142 with start
    // words 20, 40 and 70 and end word 100.
    EXPECT_EQ((std::vector<std::uint32_t>{word_at(image, 32), word_at(image, 36), word_at(image, 40), word_at(image, 44)}),
              (std::vector<std::uint32_t>{2, 16, 60, 110}));
    EXPECT_EQ((std::vector<std::uint32_t>{word_at(image, 142), word_at(image, 146), word_at(image, 150),
                                          word_at(image, 154), word_at(image, 158)}),
              (std::vector<std::uint32_t>{3, 20, 40, 70, 100}));

    const CowConversion run(image);

    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.standard_error,
              "length = 32, width = 16, height = 2\n"
              "length = 36, width = 9, height = 4\n"
              "length = 8, width = 4, height = 2\n"
              "length = 16, width = 4, height = 4\n"
              "length = 18, width = 9, height = 2\n");
    EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cow", "hero_000_000.gif", "hero_000_001.gif",
                                      "hero_001_000.gif", "hero_001_001.gif", "hero_001_002.gif", "pal"}));
    EXPECT_EQ(run.file("hero_000_000.gif"), run.ppm(two_rows_of_16));
    EXPECT_EQ(run.file("hero_000_001.gif"), run.ppm(four_rows_of_9));
    EXPECT_EQ(run.file("hero_001_000.gif"), run.ppm(two_rows_of_4));
    EXPECT_EQ(run.file("hero_001_001.gif"), run.ppm(ring_of_4));
    EXPECT_EQ(run.file("hero_001_002.gif"), run.ppm(two_rows_of_9));
    EXPECT_EQ(run.script(),
              two_frame_group_000_lines +
                  "gifmerge -0,0,0 -20 -l0 hero_001_000.gif hero_001_001.gif hero_001_002.gif > hero_001.gif\r\n"
                  "del hero_001_000.gif\r\n"
                  "del hero_001_001.gif\r\n"
                  "del hero_001_002.gif\r\n");
}

TEST(CowFile, FileOfNoMoreThanTheHeaderGivesAnEmptyScript) {
    for (const std::size_t size : {0u, 1u, 31u, 32u}) {
        SCOPED_TRACE(size);
        const CowConversion run(Bytes(size, 0x00));
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.standard_error, "");
        EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cow", "pal"}));
        EXPECT_EQ(run.script(), "");
    }
}

TEST(CowFile, HeaderBytesHaveNoEffect) {
    const Bytes image = spritegif::cow_file({{two_rows_of_4, ring_of_4}, {two_rows_of_9}});
    const CowConversion plain(image);
    ASSERT_EQ(plain.result.exit_status, 0);

    Bytes looks_like_a_directory(grouped_file_header_size, 0x00);
    spritegif::put_u32(looks_like_a_directory, 0, 1);
    spritegif::put_u32(looks_like_a_directory, 4, 8);
    spritegif::put_u32(looks_like_a_directory, 8, 32);
    const struct {
        const char* name;
        Bytes header;
    } headers[] = {
        {"zeros", Bytes(grouped_file_header_size, 0x00)},
        {"all bits set", Bytes(grouped_file_header_size, 0xFF)},
        {"a frame directory of its own", looks_like_a_directory},
    };
    for (const auto& c : headers) {
        SCOPED_TRACE(c.name);
        Bytes other = image;
        std::copy(c.header.begin(), c.header.end(), other.begin());
        const CowConversion run(other);
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.standard_error, plain.result.standard_error);
        ASSERT_EQ(run.dir.files(), plain.dir.files());
        for (const std::string& name : run.dir.files()) {
            if (name == "hero.cow") continue;
            EXPECT_EQ(run.file(name), plain.file(name)) << name;
        }
    }
}

TEST(CowFile, EmptyGroupIsNumberedAndStepsByItsEndWord) {
    // Group 0 has no frames and the end word 12: group 1 lies at 32 + 12, behind four bytes that
    // would read as a count of -1.
    const Bytes image = header_then(joined({bare_directory(0, 12), Bytes(4, 0xFF), two_frame_group()}));

    const CowConversion run(image);

    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.standard_error,
              "length = 8, width = 4, height = 2\n"
              "length = 16, width = 4, height = 4\n");
    EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cow", "hero_001_000.gif", "hero_001_001.gif", "pal"}));
    EXPECT_EQ(run.file("hero_001_001.gif"), run.ppm(ring_of_4));
    EXPECT_EQ(run.script(),
              "gifmerge -0,0,0 -20 -l0 > hero_000.gif\r\n"
              "gifmerge -0,0,0 -20 -l0 hero_001_000.gif hero_001_001.gif > hero_001.gif\r\n"
              "del hero_001_000.gif\r\n"
              "del hero_001_001.gif\r\n");
}

TEST(CowFile, GroupThatDoesNotMoveForwardEndsTheWalk) {
    // Each file holds a good group and then a directory after which the walk would read the same
    // bytes again, go back, or go to an offset past the end that a signed test takes as negative.
    // Whatever follows that directory is never read.
    const struct {
        const char* name;
        Bytes tail;
    } cases[] = {
        {"trailing zero bytes", Bytes(8, 0x00)},
        {"end word 0 before a further group", joined({bare_directory(0, 0), two_frame_group()})},
        {"end word that goes back", joined({bare_directory(0, 0xFFFFFFF0), two_frame_group()})},
        {"end word with only the top bit set", joined({bare_directory(0, 0x80000000), two_frame_group()})},
        {"count of -1, read back as its own end word", joined({bare_directory(0xFFFFFFFF, 0), two_frame_group()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CowConversion run(header_then(joined({two_frame_group(), c.tail})));
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.standard_error,
                  "length = 8, width = 4, height = 2\n"
                  "length = 16, width = 4, height = 4\n");
        EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cow", "hero_000_000.gif", "hero_000_001.gif", "pal"}));
        EXPECT_EQ(run.script(), two_frame_group_000_lines + "gifmerge -0,0,0 -20 -l0 > hero_001.gif\r\n");
    }
}

TEST(CowFile, OneFrameGroupIsNumberedUnlikeOneFrameCelFile) {
    // The frame's runs begin right at its start word: a skipped frame header would cut its rows.
    const Picture frame = draw({".#@.", ".@#.", ".##.", ".@@."}, "#@");
    const Bytes directory = spritegif::frame_directory_with_frames({encode_cel_runs(frame)}, false);

    const CowConversion grouped(header_then(directory));

    EXPECT_EQ(grouped.result.exit_status, 0);
    EXPECT_EQ(grouped.result.standard_error, "length = 16, width = 4, height = 4\n");
    EXPECT_EQ(grouped.dir.files(), (Names{"hero.bat", "hero.cow", "hero_000_000.gif", "pal"}));
    EXPECT_EQ(grouped.file("hero_000_000.gif"), grouped.ppm(frame));
    EXPECT_EQ(grouped.script(),
              "gifmerge -0,0,0 -20 -l0 hero_000_000.gif > hero_000.gif\r\n"
              "del hero_000_000.gif\r\n");

    // The same directory as a whole cel file keeps the name of the image alone.
    const CowConversion single(directory, "cel");
    EXPECT_EQ(single.result.exit_status, 0);
    EXPECT_EQ(single.dir.files(), (Names{"hero.cel", "hero.gif", "pal"}));
    EXPECT_EQ(single.file("hero.gif"), single.ppm(frame));
}

TEST(CowFile, FailingGroupKeepsTheGroupsBeforeIt) {
    // Group 1's frame 0 is a frame header and nothing else.
    const Bytes failing = spritegif::frame_directory_with_frames({{}, encode_cel_runs(ring_of_4)}, true);
    const CowConversion run(header_then(joined({two_frame_group(), failing})));

    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_EQ(run.result.standard_error,
              "length = 8, width = 4, height = 2\n"
              "length = 16, width = 4, height = 4\n"
              "no segs\n");
    EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cow", "hero_000_000.gif", "hero_000_001.gif", "pal"}));
    EXPECT_EQ(run.script(), two_frame_group_000_lines);
}

TEST(CowFile, GroupAfterTheThousandthHasAFourDigitNumber) {
    constexpr int empty_groups = 1000;
    Bytes groups;
    std::string expected_script;
    for (int group = 0; group < empty_groups; ++group) {
        groups = joined({groups, bare_directory(0, 8)});
        char line[64];
        std::snprintf(line, sizeof line, "gifmerge -0,0,0 -20 -l0 > hero_%03d.gif\r\n", group);
        expected_script += line;
    }
    const CowConversion run(header_then(joined({groups, two_frame_group()})));

    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cow", "hero_1000_000.gif", "hero_1000_001.gif", "pal"}));
    EXPECT_EQ(run.script(), expected_script +
                                "gifmerge -0,0,0 -20 -l0 hero_1000_000.gif hero_1000_001.gif > hero_1000.gif\r\n"
                                "del hero_1000_000.gif\r\n"
                                "del hero_1000_001.gif\r\n");
}

}  // namespace

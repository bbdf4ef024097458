/*
 * Tests a file's bytes against the cel layout and falls back on its name. The byte check runs
 * first, so a file that passes is cel whatever it is called. Its directory goes through one fixed
 * block, so memory use does not grow with the frame count, and the first word that does not fit
 * ends the check.
 */
#include "core/layout_detection.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>

#include "core/format.hpp"

namespace spritegif {

namespace {

constexpr std::string_view cl2_extension = ".cl2";
// The directory is read this many words at a time.
constexpr std::size_t words_at_once = 1024;

std::uint32_t word_at(std::span<const std::uint8_t> bytes, std::size_t word) {
    const std::size_t at = word * directory_entry_size;
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool is_cel_file(ByteSource& bytes) {
    const std::uint64_t file_size = bytes.size();
    std::array<std::uint8_t, words_at_once * directory_entry_size> block{};
    if (bytes.read_at(0, std::span{block}.first(directory_entry_size)) != directory_entry_size) return false;
    const std::uint32_t count = word_at(block, 0);
    // The count, N + 1 words, and nothing in between: the directory ends where frame 0 starts.
    const std::uint64_t directory_size = directory_entry_size * (std::uint64_t{count} + 2);
    // Tested before the loop, so that a count too large for the file costs no further reads; the
    // INT32_MAX bound also keeps count + 2 below from wrapping in 32 bits.
    if (count == 0 || count > INT32_MAX || directory_size > file_size) return false;
    std::uint64_t previous = 0;
    for (std::uint64_t word = 1; word < count + std::uint64_t{2}; word += words_at_once) {
        const std::size_t words = static_cast<std::size_t>(std::min<std::uint64_t>(words_at_once, count + 2 - word));
        const std::span<std::uint8_t> into = std::span{block}.first(words * directory_entry_size);
        if (bytes.read_at(word * directory_entry_size, into) != into.size()) return false;
        for (std::size_t k = 0; k < words; ++k) {
            const std::uint32_t offset = word_at(into, k);
            // With 2 frames the directory takes 4 x 4 = 16 bytes, so words 1 to 3 must be 16,
            // something larger, and the file size.
            if (word + k == 1 ? offset != directory_size : offset <= previous) return false;
            previous = offset;
        }
    }
    return previous == file_size;
}

bool ends_in_cl2(std::string_view name) {
    if (name.size() < cl2_extension.size()) return false;
    const std::string_view end = name.substr(name.size() - cl2_extension.size());
    // Only the name's side is lowered, so cl2_extension must itself stay in lower case.
    return std::equal(end.begin(), end.end(), cl2_extension.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

Layout detect_layout(ByteSource& bytes, std::string_view name) {
    if (is_cel_file(bytes)) return Layout::cel;
    return ends_in_cl2(name) ? Layout::cl2 : Layout::cow;
}

}  // namespace spritegif

#pragma once

// The sprite files, drawn once: the decoders, the walk and the sprite writer all use these names.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace spritegif {

// Frame directory, at a base offset B (0 in a cel file, the group offset in grouped files).
// All words are unsigned 32-bit little-endian:
//   B + 0            frame count N, used as a signed number (0 or negative: no frames)
//   B + 4 + 4i       start of frame i, relative to B
//   B + 4 + 4N       end of frame N - 1, relative to B
// Frame i ends where frame i + 1 begins. Sums are taken modulo 2^32 and nothing is validated:
// past the end of the file every byte reads as 0xFF. In a directory of two or more frames, and
// in every CL2 frame, a frame starts with a header, never read.
inline constexpr std::uint32_t directory_entry_size = 4;
inline constexpr std::uint32_t frame_header_size = 10;

// B + 4 + 4i modulo 2^32: word i after the count, the start word of frame i (i = N gives the end
// word, i = N + 1 the first byte behind the directory).
constexpr std::uint32_t directory_word_offset(std::uint32_t base_offset, std::uint32_t word_index) {
    return base_offset + directory_entry_size + directory_entry_size * word_index;
}

// Every byte past the end of the file reads as 0xFF.
inline constexpr std::uint8_t past_end_byte = 0xFF;

// Grouped files start with a 32-byte file header, never read; the first group follows it.
inline constexpr std::uint32_t grouped_file_header_size = 32;

// Cel file: one frame directory at offset 0.
//
// Grouped CEL file (cow):
//   0        32-byte file header
//   32       group 0
//   G + E    the group after the group at G, whose end word is E
// A group at G is a frame directory with base offset G followed by its CEL frames; its end
// word (the last directory word) is also the size of the group. The chain has no count and no
// terminator: it ends at the end of the file, or where an end word does not move forward.
//
// Grouped CL2 file (cl2):
//   0              32-byte file header
//   32             group directory 0: count n, n start words, end word E (relative to G = 32)
//   G + 4n + 8     the next group directory, right behind the end word of the one at G
// Frame data lie wherever the directories point; each frame starts with a frame header.
// The walk ends after the first group whose last frame ends (G + E) at or past the end of file.
inline constexpr std::uint32_t group_directory_fixed_size = 2 * directory_entry_size;  // count and end word

// CEL runs. Each run starts with a control byte b:
//   0x00..0x7F  literal run: b pixels, b index bytes follow (0 is a run of no pixels)
//   0x80..0xFF  skip run:    256 - b pixels (0x80 = 128), nothing follows
// The file stores no width. A sprite tool ends a run at the end of every row, so where a run is
// followed by one of its own kind although it is shorter than the longest run of that kind, a
// row has ended there: a break. The width divides every distance between breaks.
inline constexpr std::uint8_t cel_first_skip = 0x80;
inline constexpr int cel_skip_base = 256;
inline constexpr std::int32_t cel_full_literal = 127;  // longest literal run; ends no row
inline constexpr std::int32_t cel_full_skip = 128;     // longest skip run; ends no row

// CL2 runs. Each run starts with a control byte b:
//   0x00..0x7F  skip run:    b pixels (0 is a run of no pixels), nothing follows
//   0x80..0xBE  fill run:    0xBF - b pixels (63 down to 1), one index byte for all of them
//   0xBF..0xFF  literal run: 0x100 - b pixels (65 down to 1), that many index bytes follow
// The width is the divisor of the frame length among the candidates below under which drawn
// pixels stand most often directly on drawn pixels of the row below, the smaller one on equal
// scores; every later frame of the group takes the width of its frame 0.
inline constexpr std::uint8_t cl2_last_skip = 0x7F;
inline constexpr std::uint8_t cl2_first_literal = 0xBF;
inline constexpr int cl2_fill_base = 0xBF;
inline constexpr int cl2_literal_base = 0x100;
inline constexpr std::int32_t cl2_full_skip = cl2_last_skip;                       // 127
inline constexpr std::int32_t cl2_full_fill = cl2_fill_base - 0x80;                // 63
inline constexpr std::int32_t cl2_full_literal = cl2_literal_base - cl2_first_literal;  // 65
inline constexpr std::size_t cl2_fill_run_size = 2;  // control byte and the one index byte

// The longest run in bytes: a CEL literal run's control byte and its 127 index bytes.
inline constexpr std::size_t longest_run_size = 1 + cel_full_literal;

// CL2 width candidates run from 5 up to the frame length - 6, so every candidate leaves two rows.
inline constexpr std::int32_t cl2_narrowest_candidate = 5;
inline constexpr std::int32_t cl2_widest_candidate_below_length = 6;
// 720,720, the frame length within the frame buffers with the most divisors, has 240.
inline constexpr std::size_t cl2_most_candidates = 240;

struct Cl2WidthCandidates {
    std::array<std::int32_t, cl2_most_candidates> widths;
    std::size_t count;
    std::span<const std::int32_t> all() const { return std::span{widths}.first(count); }
};

// The divisors of a frame length from 5 to the length - 6, in ascending order: the widths that a
// CL2 frame 0 can be read at. Divisors come in pairs d and length / d with d at most the square
// root: one pass up to the root finds them all, where trying every width would cost a division
// per place. A length beyond the frame buffers may have more candidates than are kept.
constexpr Cl2WidthCandidates cl2_width_candidates(std::int32_t length) {
    Cl2WidthCandidates candidates{};
    const auto add = [&](std::int32_t width) {
        if (width >= cl2_narrowest_candidate && width <= length - cl2_widest_candidate_below_length &&
            candidates.count < cl2_most_candidates)
            candidates.widths[candidates.count++] = width;
    };
    for (std::int32_t divisor = 1; divisor <= length / divisor; ++divisor) {
        if (length % divisor != 0) continue;
        add(divisor);
        if (length / divisor != divisor) add(length / divisor);
    }
    std::sort(candidates.widths.begin(), candidates.widths.begin() + static_cast<std::ptrdiff_t>(candidates.count));
    return candidates;
}

}  // namespace spritegif

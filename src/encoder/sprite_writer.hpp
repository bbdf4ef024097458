#pragma once

// Encodes pictures of palette indices into cel, cow and cl2 files the way a sprite tool writes
// them: every row encoded on its own, bottom row first, index 0 left transparent (skipped). The
// files store no widths, so the writer picks its runs so that spritegif's width inference reads
// each frame back at its own width wherever the run encoding leaves it a choice.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sprite/sprite_stream.hpp"

namespace spritegif {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // row-major, top row first, as it is seen

    std::uint8_t at(std::int32_t x, std::int32_t y_from_top) const;
};

// A picture of the given size with every pixel transparent (index 0).
Picture transparent_picture(std::int32_t width, std::int32_t height);

// Grouped files start with a file header, and frames of directories of two or more frames (and
// every CL2 frame) with a frame header. Neither is read back; the fillers make any reliance on
// them show.
inline constexpr std::uint8_t file_header_filler = 0x5A;
inline constexpr std::uint8_t frame_header_filler = 0xA5;

// CEL runs: a control byte below 0x80 is a literal run of that many pixels, 0x80 and up a skip
// run of 256 - b pixels.
inline constexpr int cel_longest_literal = 127;
inline constexpr int cel_longest_skip = 128;
inline constexpr int cel_skip_base = 256;
// CL2 runs: 0x00..0x7F skip b pixels, 0x80..0xBE fill 0xBF - b pixels with one index,
// 0xBF..0xFF literal run of 0x100 - b pixels.
inline constexpr int cl2_longest_skip = 127;
inline constexpr int cl2_longest_fill = 63;
inline constexpr int cl2_longest_literal = 65;
inline constexpr int cl2_fill_base = 0xBF;
inline constexpr int cl2_literal_base = 0x100;
inline constexpr int cl2_shortest_fill = 3;  // shorter repeats are cheaper as literals

// The runs of one frame, without a frame header.
Bytes encode_cel_runs(const Picture& picture);
Bytes encode_cl2_runs(const Picture& picture);

// A frame directory (offsets relative to its own start) followed by the frames' data: the runs,
// each behind a 10-byte frame header when with_headers is set.
Bytes frame_directory_with_frames(const std::vector<Bytes>& frame_runs, bool with_headers);

// A whole cel file: one directory at offset 0, headers on every frame when there are two or more.
Bytes cel_file(const std::vector<Picture>& frames);
// A whole cow file: a 32-byte file header, then each group as a directory with its frames, each
// group's end word being its size. Headers on frames of groups of two or more frames.
Bytes cow_file(const std::vector<std::vector<Picture>>& groups);
// A whole cl2 file: a 32-byte file header, all group directories one behind the other, then all
// frame data (each with a 10-byte header) behind the last directory. A last group without frames
// is kept by one filler byte at the end of the file, since the walk stops at the first group
// whose data reach the end of the file.
Bytes cl2_file(const std::vector<std::vector<Picture>>& groups);

void append_u32(Bytes& bytes, std::uint32_t word);
void put_u32(Bytes& bytes, std::size_t offset, std::uint32_t word);

}  // namespace spritegif

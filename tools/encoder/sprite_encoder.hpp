#pragma once

// A small sprite writer for the samples and the tests: it encodes pictures of palette indices
// into cel, cow and cl2 files the way a sprite tool writes them, every row encoded on its own,
// bottom row first, index 0 left transparent (skipped).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sprite_encoder {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row-major, top row first, as it is seen

    std::uint8_t at(int x, int y_from_top) const;
};

// A picture drawn as text rows, top row first: '.' is index 0 and any other character stands
// for the index that `legend` gives it ("#" -> 1 by default).
Picture draw(const std::vector<std::string_view>& rows, std::string_view legend = "#");

// The runs of one frame, without a frame header.
Bytes encode_cel_runs(const Picture& picture);
Bytes encode_cl2_runs(const Picture& picture);

// Headers hold nothing that a reader uses; these bytes make any reliance on them show. Grouped
// files start with a file header; frames of cl2 files, and of cel directories of two or more
// frames, start with a frame header.
inline constexpr std::uint8_t file_header_filler = 0x5A;
inline constexpr std::size_t file_header_size = 32;
inline constexpr std::uint8_t frame_header_filler = 0xA5;
inline constexpr std::size_t frame_header_size = 10;

// A frame directory, its offsets relative to its own first byte, followed by the frames' data:
// the runs, each behind a 10-byte frame header when with_headers is set.
Bytes frame_directory_with_frames(const std::vector<Bytes>& frame_runs, bool with_headers);

// A whole cel file: one directory at offset 0, headers on every frame when there are two or more.
Bytes cel_file(const std::vector<Picture>& frames);
// A whole cow file: a 32-byte file header, then each group as a directory with its frames, each
// group's end word being its size. Headers on frames of groups of two or more frames.
Bytes cow_file(const std::vector<std::vector<Picture>>& groups);
// A whole cl2 file: a 32-byte file header, all group directories one behind the other, then all
// frame data (each with a 10-byte header) behind the last directory.
Bytes cl2_file(const std::vector<std::vector<Picture>>& groups);

// 768 bytes that give every index a colour of its own.
Bytes distinct_palette();

void append_u32(Bytes& bytes, std::uint32_t word);
void put_u32(Bytes& bytes, std::size_t offset, std::uint32_t word);

}  // namespace sprite_encoder

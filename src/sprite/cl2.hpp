#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "sprite/decoded_frame.hpp"

namespace spritegif {

// Converts a grouped CL2 file: group directories one directly behind the other from offset 32,
// their frames in the CL2 run encoding wherever the directories point.
void convert_cl2_file(std::FILE* sprite_stream, std::string_view base_name);

// Decodes frame frame_index of the group directory at base_offset into the frame_raster and the
// segment_list; prints nothing and writes no file. Frame 0 infers the group's width, and every
// later frame takes the width of the frame 0 decoded last, so a group's frames are decoded in
// order. A first frame without runs or widths, or a frame that outgrows the buffers, ends the
// process through fatal.
DecodedFrame decode_cl2_frame(std::FILE* sprite_stream, std::int32_t frame_index, std::uint32_t base_offset);

// The divisor of frame_length from 5 to frame_length - 6 under which drawn pixels stand most
// often directly on drawn pixels of the row below; the smaller one on equal scores.
std::int32_t infer_width_from_overlap(std::int32_t frame_length);

// The opacity mask of a frame: bit k % 64 of word k / 64 is 1 at every drawn place k and 0
// elsewhere, up to two words past the last place, as far as scoring reads.
inline constexpr std::size_t mask_word_bits = 64;
constexpr std::size_t opacity_mask_words(std::size_t frame_length) { return frame_length / mask_word_bits + 2; }

// Fills the first opacity_mask_words(frame_length) words of mask from the segment list of the
// frame just decoded; returns the number of drawn places.
std::int32_t build_opacity_mask(std::span<std::uint64_t> mask, std::int32_t frame_length);

// Places whose pixel and the pixel one row up are both drawn, with rows of the given width, in a
// mask of opacity_mask_words(frame_length) words.
std::int32_t score_vertical_overlap(std::span<const std::uint64_t> mask, std::int32_t frame_length,
                                    std::int32_t width);

}  // namespace spritegif

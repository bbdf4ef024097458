#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "sprite/sprite_stream.hpp"

namespace spritegif {

// Width of every frame of the group being converted, set by the group's frame 0.
extern std::int32_t cl2_width;
// During a width inference, byte k is 1 where raster place k lies in a drawn run, else 0.
extern std::array<std::uint8_t, raster_size> opacity_mask;

// Decodes frame frame_index of the group directory at base_offset, infers the group's width
// when it is frame 0, reports the frame and exports it with its number.
void decode_cl2_frame(std::FILE* sprite_stream, std::int32_t frame_index, std::int32_t frame_count,
                      std::string_view output_name, std::uint32_t base_offset);

// The divisor of frame_length from 5 to frame_length - 6 under which drawn pixels stand most
// often directly on drawn pixels of the row below; the smaller one on equal scores.
std::int32_t infer_width_from_overlap(std::int32_t frame_length);

// Places whose pixel and the pixel one row up are both drawn, with rows of the given width.
// Reads the opacity_mask as infer_width_from_overlap built it.
std::int32_t score_vertical_overlap(std::int32_t frame_length, std::int32_t width);

}  // namespace spritegif

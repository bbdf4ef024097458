#pragma once

#include <cstdint>
#include <string_view>

namespace spritegif {

// A frame just decoded into the frame_raster: its length, the inferred width and the height,
// which is the length divided by the width. A partial top row is not part of the picture.
struct DecodedFrame {
    std::int32_t length;
    std::int32_t width;
    std::int32_t height;
};

// Writes the frame's report line "length = %d, width = %d, height = %d" on standard error, then
// exports the raster as the frame's GIF (frame number -1 for a frame with no number).
void finish_frame(const DecodedFrame& frame, std::string_view output_name, std::int32_t frame_number);

}  // namespace spritegif

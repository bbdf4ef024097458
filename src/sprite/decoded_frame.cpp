#include "sprite/decoded_frame.hpp"

#include <cstdio>

#include "output/frame_export.hpp"
#include "sprite/sprite_stream.hpp"

namespace spritegif {

void finish_frame(const DecodedFrame& frame, std::string_view output_name, std::int32_t frame_number) {
    // The line is complete on standard error before the converter starts.
    std::fprintf(stderr, "length = %d, width = %d, height = %d\n", frame.length, frame.width, frame.height);
    export_frame(output_name, frame_number, frame_raster, frame.width, frame.height);
}

}  // namespace spritegif

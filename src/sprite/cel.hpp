#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "sprite/decoded_frame.hpp"

namespace spritegif {

// Converts a cel file: one frame directory at offset 0, every frame a GIF ("<name>.gif" for a
// file of one frame, numbered otherwise), and for two or more frames the merge script after the
// last one.
void convert_cel_file(std::FILE* sprite_stream, std::string_view base_name);

// Decodes frame frame_index of the directory at base_offset into the frame_raster and the
// segment_list and infers its width; prints nothing and writes no file. Frames of directories of
// two or more frames start with a frame header. A frame without breaks or runs, or one that
// outgrows the buffers, ends the process through fatal.
DecodedFrame decode_cel_frame(std::FILE* sprite_stream, std::int32_t frame_index, std::int32_t frame_count,
                              std::uint32_t base_offset);

// The width of the frame just decoded, from the raster offsets of its breaks; at least 1.
std::int32_t infer_width_from_breaks();

}  // namespace spritegif

#pragma once

#include <cstdint>

#include "core/decoded_frame.hpp"
#include "core/sprite_stream.hpp"

namespace spritegif {

// Decodes frame frame_index of the directory at base_offset into the frame buffers and infers
// its width; prints nothing and writes no file. Frames of directories of two or more frames
// start with a frame header. A frame without breaks or runs, or one that outgrows the buffers,
// fails (DecodeFailure, without its group and frame, which the walk fills in).
DecodedFrame decode_cel_frame(SpriteStream& stream, FrameBuffers& buffers, std::int32_t frame_index,
                              std::int32_t frame_count, std::uint32_t base_offset);
// The same without the width: the runs decoded into the buffers, and the frame's window.
FrameWindow decode_cel_runs(SpriteStream& stream, FrameBuffers& buffers, std::int32_t frame_index,
                            std::int32_t frame_count, std::uint32_t base_offset);

// The width of the frame in the buffers, from the raster offsets of its breaks; at least 1.
std::int32_t infer_width_from_breaks(const FrameBuffers& buffers);

}  // namespace spritegif

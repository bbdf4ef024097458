#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/decoded_frame.hpp"
#include "core/sprite_stream.hpp"

namespace spritegif {

// CL2 frames of the group directory at base_offset, decoded into the frame buffers; nothing is
// printed or written. Frame 0 of a group infers the width, which the group's later frames take:
// the first call gives it (in the frame), the second needs it. A first frame without runs or
// widths, or a frame that outgrows the buffers, fails (DecodeFailure, without its group and
// frame, which the walk fills in).
DecodedFrame decode_first_cl2_frame(SpriteStream& stream, FrameBuffers& buffers, std::uint32_t base_offset);
DecodedFrame decode_later_cl2_frame(SpriteStream& stream, FrameBuffers& buffers, std::int32_t frame_index,
                                    std::uint32_t base_offset, std::int32_t group_width);
// The runs of frame frame_index decoded into the buffers, without a width; the frame's window.
FrameWindow decode_cl2_runs(SpriteStream& stream, FrameBuffers& buffers, std::int32_t frame_index,
                            std::uint32_t base_offset);

// The candidate (cl2_width_candidates) under which drawn pixels of the frame in the buffers stand
// most often directly on drawn pixels of the row below; the smaller one on equal scores. Builds
// the buffers' opacity mask.
std::int32_t infer_width_from_overlap(FrameBuffers& buffers, std::int32_t frame_length);

// Fills the first opacity_mask_words(frame_length) words of mask from the segment list in the
// buffers; returns the number of drawn places.
std::int32_t build_opacity_mask(const FrameBuffers& buffers, std::span<std::uint64_t> mask, std::int32_t frame_length);

// Places whose pixel and the pixel one row up are both drawn, with rows of the given width, in a
// mask of opacity_mask_words(frame_length) words.
std::int32_t score_vertical_overlap(std::span<const std::uint64_t> mask, std::int32_t frame_length,
                                    std::int32_t width);

}  // namespace spritegif

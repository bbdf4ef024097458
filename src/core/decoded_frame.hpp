#pragma once

#include <cstdint>
#include <span>

#include "core/sprite_stream.hpp"

namespace spritegif {

// A frame just decoded into the frame buffers: its length, the inferred width and the height,
// which is the length divided by the width (a partial top row is not part of the picture), with
// read-only views of what the decoder filled. The views show the frame buffers, which the next
// frame fills again: a consumer copies what it keeps.
struct DecodedFrame {
    std::int32_t length;
    std::int32_t width;
    std::int32_t height;
    std::span<const std::uint8_t> raster;   // the length's places, bottom row first
    std::span<const RunSegment> segments;   // the stored entries of the segment list
    std::int32_t last_segment_repeats;      // copies of the last entry that follow it
    FrameWindow window;                     // where its runs lie in the file
    // Its runs reach past the end of the file, whose bytes they take as 0xFF: set by the walk.
    bool reaches_past_end = false;
};

// The frame in the buffers at the given width (at least 1).
inline DecodedFrame decoded_frame(const FrameBuffers& buffers, const FrameWindow& window, std::int32_t width) {
    const std::int32_t length = buffers.frame_length();
    return DecodedFrame{length,
                        width,
                        length / width,
                        std::span{buffers.raster}.first(buffers.write_position),
                        std::span{buffers.segments}.first(static_cast<std::size_t>(buffers.segment_count)),
                        buffers.last_segment_repeats,
                        window,
                        false};
}

}  // namespace spritegif

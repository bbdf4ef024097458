#pragma once

#include <cstdint>
#include <span>

#include "core/walk.hpp"
#include "formats/image_format.hpp"

namespace spritegif {

// One call of the walk as a plain value, with what the format made of a frame: the walk's
// consumer passes these on in the walk's order, and the one that names the outputs takes them
// (NamedOutputs).
struct WalkEvent {
    enum class Kind { begin_file, begin_group, frame, end_group, end_file };
    Kind kind = Kind::frame;
    Layout layout = Layout::cel;    // begin_file
    std::int32_t group = 0;
    std::int32_t frame_count = 0;   // begin_group, end_group
    std::int32_t index = 0;         // frame
    std::int32_t length = 0;        // frame: its length and size as decoded
    std::int32_t width = 0;
    std::int32_t height = 0;
    FrameRefusal refusal = FrameRefusal::none;  // frame: the format takes none of its size
    std::span<const std::uint8_t> raster{};     // frame, taken at once: the decoded frame, valid
                                                // only during the walk's call
    EncodedImage image{};                       // frame, encoded: what the format made of it
};

// The walk's frame call as an event, the decoded raster with it.
inline WalkEvent frame_event(std::int32_t group, std::int32_t index, const DecodedFrame& frame) {
    return {.kind = WalkEvent::Kind::frame,
            .group = group,
            .index = index,
            .length = frame.length,
            .width = frame.width,
            .height = frame.height,
            .raster = frame.raster};
}

}  // namespace spritegif

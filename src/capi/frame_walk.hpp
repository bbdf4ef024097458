#pragma once

// The core's walk as the C face uses it: frames copied out top row first, and the core's
// failures as the values of a spritegif_error.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "spritegif.h"
#include "core/byte_source.hpp"
#include "core/frame.hpp"
#include "core/sprite_stream.hpp"
#include "core/walk.hpp"

namespace spritegif::capi {

// The most places a frame holds: what the frame buffers hold.
inline constexpr std::uint32_t most_frame_places = static_cast<std::uint32_t>(raster_size);

constexpr spritegif_error failure_values(spritegif_status status, std::int32_t group, std::int32_t frame,
                                         std::uint32_t width, std::uint32_t length, std::uint32_t limit) {
    return spritegif_error{status, group, frame, width, length, limit};
}
// A status that carries no values.
constexpr spritegif_error status_only(spritegif_status status) { return failure_values(status, -1, -1, 0, 0, 0); }

// A frame the caller keeps, with its place in the file and the length it was decoded from.
struct DecodedCopy {
    std::int32_t group = 0;
    std::int32_t index = 0;
    std::uint32_t length = 0;
    Picture picture;
};

// The walk over a file in memory, which may be taken again from the start. The bytes are the
// caller's and must outlive it.
class FrameWalk {
public:
    FrameWalk(spritegif_layout layout, std::span<const std::uint8_t> bytes, std::vector<std::uint32_t> given_widths);
    ~FrameWalk();
    FrameWalk(const FrameWalk&) = delete;
    FrameWalk& operator=(const FrameWalk&) = delete;

    struct Outcome {
        bool complete;        // the walk ended: end follows the frames copied
        spritegif_error end;  // SPRITEGIF_END or the failure
    };
    // Walks from the start, passes over the first skip frames and appends copies of the ones
    // after them to copies until they hold budget indices or more (and at least one frame).
    Outcome copy_frames(std::size_t skip, std::size_t budget, std::deque<DecodedCopy>& copies);

private:
    Layout layout_;
    MemorySource source_;
    std::vector<std::uint32_t> given_widths_;
    std::unique_ptr<SpriteStream> stream_;
    std::unique_ptr<FrameBuffers> buffers_;
};

Layout layout_of(spritegif_layout layout);

}  // namespace spritegif::capi

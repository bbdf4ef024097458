#include "capi/frame_walk.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/failure.hpp"

namespace spritegif::capi {

namespace {

spritegif_status status_of(DecodeError error) {
    switch (error) {
        case DecodeError::frame_too_big: return SPRITEGIF_FRAME_TOO_BIG;
        case DecodeError::no_segs: return SPRITEGIF_NO_SEGS;
        case DecodeError::no_widths: return SPRITEGIF_NO_WIDTHS;
        case DecodeError::no_breaks: return SPRITEGIF_NO_BREAKS;
        case DecodeError::no_width: return SPRITEGIF_NO_WIDTH;
        case DecodeError::bad_count: return SPRITEGIF_BAD_COUNT;
        case DecodeError::width_zero: return SPRITEGIF_WIDTH_ZERO;
        case DecodeError::width_over_length: return SPRITEGIF_WIDTH_OVER_LENGTH;
        // The library sets no widest width; the frame's length bounds a given one.
        case DecodeError::width_over_limit: break;
    }
    return SPRITEGIF_INTERNAL_ERROR;
}

// The failure's values; a frame too big is bound by the frame buffers.
spritegif_error failure_of(const DecodeFailure& failure) {
    const std::uint32_t limit = failure.error == DecodeError::frame_too_big ? most_frame_places : failure.limit;
    const auto length = static_cast<std::uint32_t>(std::clamp<std::int64_t>(failure.length, 0, UINT32_MAX));
    // A given width is one of the caller's 32-bit ones.
    const auto width = static_cast<std::uint32_t>(std::min<std::uint64_t>(failure.width, UINT32_MAX));
    return failure_values(status_of(failure.error), failure.group, failure.frame, width, length, limit);
}

// A consumer of the walk that hands each frame to on_frame.
template <typename OnFrame>
class FrameCalls final : public FrameSink {
public:
    explicit FrameCalls(OnFrame on_frame) : on_frame_(std::move(on_frame)) {}
    WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) override {
        return on_frame_(group, index, frame);
    }

private:
    OnFrame on_frame_;
};

// Walks the file through the consumer: SPRITEGIF_END, or the failure that ended the walk.
// Given widths have no limit of the library's own: the frame's length bounds them.
template <typename OnFrame>
spritegif_error walk_through(Layout layout, SpriteStream& stream, FrameBuffers& buffers,
                             std::span<const std::uint32_t> given_widths, OnFrame on_frame) {
    FrameCalls<OnFrame> sink{std::move(on_frame)};
    const std::vector<std::uint64_t> widths(given_widths.begin(), given_widths.end());
    try {
        walk_frames(layout, stream, buffers, sink, GivenWidths{widths});
    } catch (const DecodeFailure& failure) {
        return failure_of(failure);
    }
    return status_only(SPRITEGIF_END);
}

}  // namespace

Layout layout_of(spritegif_layout layout) {
    switch (layout) {
        case SPRITEGIF_CEL: return Layout::cel;
        case SPRITEGIF_COW: return Layout::cow;
        case SPRITEGIF_CL2: break;
    }
    return Layout::cl2;
}

FrameWalk::FrameWalk(spritegif_layout layout, std::span<const std::uint8_t> bytes,
                     std::vector<std::uint32_t> given_widths)
    : layout_(layout_of(layout)), source_(bytes), given_widths_(std::move(given_widths)) {}

FrameWalk::~FrameWalk() = default;

FrameWalk::Outcome FrameWalk::copy_frames(std::size_t skip, std::size_t budget, std::deque<DecodedCopy>& copies) {
    if (!stream_) {
        stream_ = std::make_unique<SpriteStream>(source_);
        buffers_ = FrameBuffers::allocate();
    }
    std::size_t seen = 0;
    std::size_t copied_indices = 0;
    bool stopped = false;
    const spritegif_error end = walk_through(
        layout_, *stream_, *buffers_, given_widths_,
        [&](std::int32_t group, std::int32_t index, const DecodedFrame& frame) {
            if (seen++ < skip) return WalkStep::go_on;
            const DecodedCopy& copy =
                copies.emplace_back(DecodedCopy{group, index, static_cast<std::uint32_t>(frame.length), picture_of(frame)});
            copied_indices += copy.picture.pixels.size();
            stopped = copied_indices >= budget;
            return stopped ? WalkStep::stop : WalkStep::go_on;
        });
    return Outcome{!stopped, end};
}

}  // namespace spritegif::capi

#include "capi/frame_walk.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "fatal/fatal.hpp"

namespace spritegif::capi {

namespace {

// The status of a failure's line, with the values the line holds.
spritegif_error failure_of_line(std::string_view line, std::int32_t group, std::int32_t frame) {
    struct Plain {
        std::string_view line;
        spritegif_status status;
        std::uint32_t limit;
    };
    static constexpr Plain plain_lines[] = {
        {"no segs\n", SPRITEGIF_NO_SEGS, 0},
        {"no breaks\n", SPRITEGIF_NO_BREAKS, 0},
        {"no width\n", SPRITEGIF_NO_WIDTH, 0},
        {"no widths\n", SPRITEGIF_NO_WIDTHS, 0},
        {"frame too big\n", SPRITEGIF_FRAME_TOO_BIG, most_frame_places},
        {"bad count\n", SPRITEGIF_BAD_COUNT, 0},
        {"width 0 is no width\n", SPRITEGIF_WIDTH_ZERO, 0},
    };
    for (const Plain& plain : plain_lines)
        if (line == plain.line) return failure_values(plain.status, group, frame, 0, 0, plain.limit);
    const std::string text{line};
    std::uint32_t width = 0;
    std::uint32_t bound = 0;
    if (std::sscanf(text.c_str(), "width %" SCNu32 " is over the frame's length %" SCNu32, &width, &bound) == 2)
        return failure_values(SPRITEGIF_WIDTH_OVER_LENGTH, group, frame, width, bound, 0);
    if (std::sscanf(text.c_str(), "width %" SCNu32 " is over %" SCNu32, &width, &bound) == 2)
        return failure_values(SPRITEGIF_WIDTH_OVER_LIMIT, group, frame, width, 0, bound);
    return failure_values(SPRITEGIF_INTERNAL_ERROR, group, frame, 0, 0, 0);
}

// A consumer of the walk that knows where the walk stands, so that a failure can say which
// frame or group it came in: the frame after the last one given, or the group after the last
// one ended.
template <typename OnFrame>
class PlacedSink final : public FrameSink {
public:
    explicit PlacedSink(OnFrame on_frame) : on_frame_(std::move(on_frame)) {}

    WalkStep begin_group(std::int32_t group, std::int32_t /*frame_count*/) override {
        group_ = group;
        next_frame_ = 0;
        return WalkStep::go_on;
    }
    WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) override {
        const WalkStep step = on_frame_(group, index, frame);
        next_frame_ = index + 1;
        return step;
    }
    WalkStep end_group(std::int32_t /*group*/, std::int32_t /*frame_count*/) override {
        next_frame_ = -1;
        return WalkStep::go_on;
    }

    spritegif_error failure(const ConversionFailed& failed) const {
        if (next_frame_ >= 0) return failure_of_line(failed.line, group_, next_frame_);
        return failure_of_line(failed.line, group_ + 1, -1);
    }

private:
    OnFrame on_frame_;
    std::int32_t group_ = -1;
    std::int32_t next_frame_ = -1;  // -1 between groups
};

// Walks the file through the consumer: SPRITEGIF_END, or the failure that ended the walk.
template <typename OnFrame>
spritegif_error walk_placed(Layout layout, SpriteStream& stream, FrameBuffers& buffers,
                            std::span<const std::uint32_t> given_widths, OnFrame on_frame) {
    PlacedSink<OnFrame> sink{std::move(on_frame)};
    try {
        walk_frames(layout, stream, buffers, sink, given_widths);
    } catch (const ConversionFailed& failed) {
        return sink.failure(failed);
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
    const spritegif_error end = walk_placed(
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

/*
 * Runs the core's frame walk for callers that report errors as text. A DecodeFailure from the walk
 * becomes a ConversionFailed holding one finished line. When a frame reaching past the end must
 * fail, a forwarding sink stands between the walk and the caller's sink and throws before that
 * frame is handed on. Frames already delivered are not taken back.
 */
#include "fatal/walk_or_fail.hpp"

#include "fatal/fatal.hpp"

namespace spritegif {

std::string failure_line(const DecodeFailure& failure) {
    switch (failure.error) {
        case DecodeError::frame_too_big: return "frame too big\n";
        case DecodeError::no_segs: return "no segs\n";
        case DecodeError::no_widths: return "no widths\n";
        case DecodeError::no_breaks: return "no breaks\n";
        case DecodeError::no_width: return "no width\n";
        case DecodeError::bad_count: return "bad count\n";
        case DecodeError::width_zero: return "width 0 is no width\n";
        case DecodeError::width_over_limit:
            return "width " + std::to_string(failure.width) + " is over " + std::to_string(failure.limit) + "\n";
        case DecodeError::width_over_length:
            return "width " + std::to_string(failure.width) + " is over the frame's length " +
                   std::to_string(failure.length) + "\n";
    }
    // Reached by a value outside the cases above, so there is a line to return even then.
    return "damaged sprite data\n";
}

namespace {

// Hands the walk's calls on to the sink, failing at a frame that reaches past the end of the file.
class PastTheEndFails : public FrameSink {
public:
    explicit PastTheEndFails(FrameSink& sink) : sink_(sink) {}

    WalkStep begin_file(Layout layout) override {
        // Kept because frame() is not told the layout, yet its message depends on it.
        layout_ = layout;
        return sink_.begin_file(layout);
    }
    WalkStep begin_group(std::int32_t group, std::int32_t frame_count) override {
        return sink_.begin_group(group, frame_count);
    }
    WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) override {
        if (frame.reaches_past_end) {
            // A cel file gives "frame 5 reaches ...", a grouped one "group 2 frame 5 reaches ...".
            const std::string where = layout_ == Layout::cel ? "" : "group " + std::to_string(group) + " ";
            throw ConversionFailed{where + "frame " + std::to_string(index) + " reaches past the end of the file\n"};
        }
        return sink_.frame(group, index, frame);
    }
    WalkStep end_group(std::int32_t group, std::int32_t frame_count) override {
        return sink_.end_group(group, frame_count);
    }
    void end_file() override { sink_.end_file(); }

private:
    FrameSink& sink_;
    Layout layout_ = Layout::cel;
};

}  // namespace

void walk_or_fail(Layout layout, SpriteStream& stream, FrameBuffers& buffers, FrameSink& sink, GivenWidths given,
                  PastTheEnd past_the_end) {
    try {
        if (past_the_end == PastTheEnd::taken) {
            walk_frames(layout, stream, buffers, sink, given);
        } else {
            // Holds a reference to the caller's sink, and lives just as long as this walk.
            PastTheEndFails failing{sink};
            walk_frames(layout, stream, buffers, failing, given);
        }
    } catch (const DecodeFailure& failure) {
        throw ConversionFailed{failure_line(failure)};
    }
}

}  // namespace spritegif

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
    return "damaged sprite data\n";
}

void walk_or_fail(Layout layout, SpriteStream& stream, FrameBuffers& buffers, FrameSink& sink, GivenWidths given) {
    try {
        walk_frames(layout, stream, buffers, sink, given);
    } catch (const DecodeFailure& failure) {
        throw ConversionFailed{failure_line(failure)};
    }
}

}  // namespace spritegif

#include "core/cel.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "core/failure.hpp"
#include "core/format.hpp"
#include "core/run_rules.hpp"

namespace spritegif {

namespace {

constexpr std::int32_t width_cap = 1000000;  // no wider frame is tried, whatever the breaks say

// Stored segments right after segment k that equal it and are each followed by one of their kind:
// breaks one segment's length apart, for the caller to pass over in one step.
std::int32_t equal_breaks_after(const FrameBuffers& buffers, std::int32_t k) {
    const std::int32_t segment_count = buffers.segment_count;
    const std::array<RunSegment, segment_capacity>& segment_list = buffers.segments;
    const RunSegment& segment = segment_list[static_cast<std::size_t>(k)];
    std::int32_t equal = 0;
    while (k + equal + 2 < segment_count) {
        const RunSegment& after = segment_list[static_cast<std::size_t>(k + equal + 1)];
        if (after.length != segment.length || after.kind != segment.kind ||
            segment_list[static_cast<std::size_t>(k + equal + 2)].kind != segment.kind)
            break;
        ++equal;
    }
    return equal;
}

}  // namespace

FrameWindow decode_cel_runs(SpriteStream& stream, FrameBuffers& buffers, std::int32_t frame_index,
                            std::int32_t frame_count, std::uint32_t base_offset) {
    const std::uint32_t header_size = frame_count > 1 ? frame_header_size : 0;
    const FrameWindow window = open_frame_window(stream, buffers, base_offset, frame_index, header_size);
    // The position is tested between runs only: a run is always decoded whole.
    RunReader reader = start_reading(window);
    RunWriter writer{0, 0};
    while (reader.position < window.end_offset) {
        const std::uint8_t* const run = next_run(stream, reader);
        if (run == nullptr) {
            // Every control byte from here to the end offset is 0xFF: a skip run of one place.
            end_frame(buffers, writer);
            const std::span<std::uint8_t> places =
                append_runs(buffers, window.end_offset - reader.position, cel_skip_length(past_end_byte), RunKind::skipped);
            std::fill(places.begin(), places.end(), std::uint8_t{0});
            return window;
        }
        const std::uint8_t control = run[0];
        if (is_cel_literal(control)) {
            const std::size_t run_size = std::size_t{1} + control;
            const std::uint8_t* const indices = whole_run(stream, reader, run, run_size) + 1;
            put_places(buffers, append_run(buffers, writer, control, RunKind::drawn), indices);
            take_run(reader, run_size);
        } else {
            put_places(buffers, append_run(buffers, writer, cel_skip_length(control), RunKind::skipped), std::uint8_t{0});
            take_run(reader, 1);
        }
    }
    end_frame(buffers, writer);
    return window;
}

DecodedFrame decode_cel_frame(SpriteStream& stream, FrameBuffers& buffers, std::int32_t frame_index,
                              std::int32_t frame_count, std::uint32_t base_offset) {
    const FrameWindow window = decode_cel_runs(stream, buffers, frame_index, frame_count, base_offset);
    return decoded_frame(buffers, window, infer_width_from_breaks(buffers));
}

std::int32_t infer_width_from_breaks(const FrameBuffers& buffers) {
    const std::int32_t segment_count = buffers.segment_count;
    const std::array<RunSegment, segment_capacity>& segment_list = buffers.segments;
    const std::int32_t last_segment_repeats = buffers.last_segment_repeats;
    if (segment_count == 0) throw DecodeFailure{DecodeError::no_segs};
    bool any_break = false;
    std::int32_t running_offset = 0;
    std::int32_t previous_break = 0;
    std::int32_t shortest = std::numeric_limits<std::int32_t>::max();
    std::int32_t common_divisor = 0;  // of the distances so far
    std::int32_t last_distance = 0;
    const auto add_distance = [&](std::int32_t distance) {
        any_break = true;
        shortest = std::min(shortest, distance);
        // Rows of one width give the same distance again and again; only a new one can change
        // the divisor.
        if (distance != last_distance) {
            common_divisor = std::gcd(common_divisor, distance);
            last_distance = distance;
        }
    };
    const auto break_at = [&](std::int32_t offset) {
        add_distance(offset - previous_break);
        previous_break = offset;
    };
    for (std::int32_t k = 0; k + 1 < segment_count; ++k) {
        const RunSegment& segment = segment_list[static_cast<std::size_t>(k)];
        running_offset += segment.length;
        if (!is_cel_break(segment, segment_list[static_cast<std::size_t>(k) + 1])) continue;
        break_at(running_offset);
        // Segments equal to this one that are each followed by one of their kind are breaks one
        // segment's length apart: they are passed over in one step.
        const std::int32_t equal = equal_breaks_after(buffers, k);
        if (equal > 0) {
            running_offset += equal * segment.length;
            previous_break = running_offset;
            add_distance(segment.length);
            k += equal;
        }
    }
    // The last segment's repeats (the runs past the end of the file) follow it and one another:
    // unless it is a full run, a break lies after it and after every repeat but the last, those
    // one segment's length apart.
    const RunSegment& last = segment_list[static_cast<std::size_t>(segment_count) - 1];
    if (last_segment_repeats > 0 && !is_full_cel_run(last)) {
        break_at(running_offset + last.length);
        if (last_segment_repeats > 1) add_distance(last.length);
    }
    if (!any_break) throw DecodeFailure{DecodeError::no_breaks};
    if (std::min(width_cap, shortest) == 0) throw DecodeFailure{DecodeError::no_width};
    // The largest common divisor not above the shortest distance and the cap: the greatest common
    // divisor, which no distance undercuts, unless it passes the cap.
    if (common_divisor <= width_cap) return common_divisor;
    for (std::int32_t width = width_cap; width >= 2; --width)
        if (common_divisor % width == 0) return width;
    return 1;
}

}  // namespace spritegif

#include "sprite/cel.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "fatal/fatal.hpp"
#include "output/file_names.hpp"
#include "output/merge_script.hpp"
#include "sprite/sprite_stream.hpp"

namespace spritegif {

namespace {

// CEL runs. Each run starts with a control byte b:
//   0x00..0x7F  literal run: b pixels, b index bytes follow (0 is a run of no pixels)
//   0x80..0xFF  skip run:    256 - b pixels (0x80 = 128), nothing follows
// The file stores no width. A sprite tool ends a run at the end of every row, so where a run is
// followed by one of its own kind although it is shorter than the longest run of that kind, a
// row has ended there: a break. The width divides every distance between breaks.
constexpr std::uint8_t cel_first_skip = 0x80;
constexpr int cel_skip_base = 256;
constexpr std::int32_t cel_full_literal = 127;  // longest literal run; ends no row
constexpr std::int32_t cel_full_skip = 128;     // longest skip run; ends no row
constexpr std::int32_t width_cap = 1000000;     // no wider frame is tried, whatever the breaks say

bool is_full_run(const RunSegment& segment) {
    return segment.length == (segment.kind == RunKind::drawn ? cel_full_literal : cel_full_skip);
}

bool is_break(const RunSegment& segment, const RunSegment& next) {
    return segment.kind == next.kind && !is_full_run(segment);
}

// Stored segments right after segment k that equal it and are each followed by one of their kind:
// breaks one segment's length apart, for the caller to pass over in one step.
std::int32_t equal_breaks_after(std::int32_t k) {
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

void convert_cel_file(std::FILE* sprite_stream, std::string_view base_name) {
    const auto frame_count = static_cast<std::int32_t>(read_u32(sprite_stream));
    // A file of one frame gives "<name>.gif"; two or more are numbered and merged.
    const bool animated = frame_count > 1;
    for (std::int32_t frame = 0; frame < frame_count; ++frame)
        finish_frame(decode_cel_frame(sprite_stream, frame, frame_count, 0), base_name,
                     animated ? frame : no_frame_number);
    if (animated) {
        open_merge_script(base_name);
        write_merge_commands(base_name, frame_count);
        close_merge_script();
    }
}

DecodedFrame decode_cel_frame(std::FILE* sprite_stream, std::int32_t frame_index, std::int32_t frame_count,
                              std::uint32_t base_offset) {
    const std::uint32_t header_size = frame_count > 1 ? frame_header_size : 0;
    const FrameWindow window = open_frame_window(sprite_stream, base_offset, frame_index, header_size);
    // The position is tested between runs only: a run is always decoded whole.
    RunState state = load_run_state();
    while (state.position < window.end_offset) {
        const std::uint8_t* const run = next_run(sprite_stream, window.end_offset, state);
        if (run == nullptr) {
            // Every control byte from here to the end offset is 0xFF: a skip run of one place.
            save_run_state(state);
            const std::span<std::uint8_t> places =
                append_runs(window.end_offset - stream_position, cel_skip_base - past_end_byte, RunKind::skipped);
            std::fill(places.begin(), places.end(), std::uint8_t{0});
            stream_position = window.end_offset;
            state = load_run_state();
            break;
        }
        const std::uint8_t control = run[0];
        if (control < cel_first_skip) {
            const std::size_t run_size = std::size_t{1} + control;
            const std::uint8_t* const indices = whole_run(sprite_stream, window.end_offset, run, run_size, state) + 1;
            put_places(append_run(control, RunKind::drawn, state), indices);
            take_run(run_size, state);
        } else {
            put_places(append_run(cel_skip_base - control, RunKind::skipped, state), std::uint8_t{0});
            take_run(1, state);
        }
    }
    save_run_state(state);

    const std::int32_t length = frame_length();
    const std::int32_t width = infer_width_from_breaks();
    return DecodedFrame{length, width, length / width};
}

std::int32_t infer_width_from_breaks() {
    if (segment_count == 0) fatal("no segs\n");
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
        if (!is_break(segment, segment_list[static_cast<std::size_t>(k) + 1])) continue;
        break_at(running_offset);
        // Segments equal to this one that are each followed by one of their kind are breaks one
        // segment's length apart: they are passed over in one step.
        const std::int32_t equal = equal_breaks_after(k);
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
    if (last_segment_repeats > 0 && !is_full_run(last)) {
        break_at(running_offset + last.length);
        if (last_segment_repeats > 1) add_distance(last.length);
    }
    if (!any_break) fatal("no breaks\n");
    if (std::min(width_cap, shortest) == 0) fatal("no width\n");
    // The largest common divisor not above the shortest distance and the cap: the greatest common
    // divisor, which no distance undercuts, unless it passes the cap.
    if (common_divisor <= width_cap) return common_divisor;
    for (std::int32_t width = width_cap; width >= 2; --width)
        if (common_divisor % width == 0) return width;
    return 1;
}

}  // namespace spritegif

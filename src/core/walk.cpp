#include "core/walk.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "core/cel.hpp"
#include "core/cl2.hpp"
#include "core/format.hpp"

namespace spritegif {

namespace {

// A width given for a group, and the widest allowed.
struct GivenWidth {
    std::uint64_t width;
    std::uint32_t widest;
};

// The width that the frame in the buffers is taken at: the given one, once it fits the frame.
DecodedFrame at_given_width(const FrameBuffers& buffers, const FrameWindow& window, GivenWidth given) {
    const std::int32_t length = buffers.frame_length();
    const std::uint64_t width = given.width;
    if (width == 0) throw DecodeFailure{.error = DecodeError::width_zero};
    if (width > given.widest)
        throw DecodeFailure{.error = DecodeError::width_over_limit, .width = width, .limit = given.widest};
    if (width > static_cast<std::uint64_t>(length))
        throw DecodeFailure{.error = DecodeError::width_over_length, .width = width, .length = length};
    return decoded_frame(buffers, window, static_cast<std::int32_t>(width));
}

// The width given for the group, if any.
std::optional<GivenWidth> width_of_group(GivenWidths given, std::int32_t group) {
    if (given.widths.empty()) return std::nullopt;
    return GivenWidth{given.widths[std::min(static_cast<std::size_t>(group), given.widths.size() - 1)], given.widest};
}

// The frame that decode gives, and whether its runs reached past the end of the file, which is
// what makes a frame's read of the run block come short; a failure of its decode is told which
// frame it was.
template <typename Decode>
DecodedFrame frame_at(const SpriteStream& stream, std::int32_t group, std::int32_t index, Decode decode) {
    try {
        DecodedFrame frame = decode();
        frame.reaches_past_end = stream.run_block_at_end;
        return frame;
    } catch (DecodeFailure& failure) {
        failure.group = group;
        failure.frame = index;
        throw;
    }
}

// The frames of one group of CEL frames at base_offset, its count already read; false when the
// sink stopped the walk.
bool walk_cel_frames(SpriteStream& stream, FrameBuffers& buffers, FrameSink& sink, std::int32_t group,
                     std::uint32_t base_offset, std::int32_t frame_count, std::optional<GivenWidth> given_width) {
    for (std::int32_t index = 0; index < frame_count; ++index) {
        const DecodedFrame frame = frame_at(stream, group, index, [&] {
            if (!given_width) return decode_cel_frame(stream, buffers, index, frame_count, base_offset);
            const FrameWindow window = decode_cel_runs(stream, buffers, index, frame_count, base_offset);
            return at_given_width(buffers, window, *given_width);
        });
        if (sink.frame(group, index, frame) == WalkStep::stop) return false;
    }
    return true;
}

// The frames of one cl2 group at base_offset, its count already read; false when the sink
// stopped the walk.
bool walk_cl2_frames(SpriteStream& stream, FrameBuffers& buffers, FrameSink& sink, std::int32_t group,
                     std::uint32_t base_offset, std::int32_t frame_count, std::optional<GivenWidth> given_width) {
    std::int32_t group_width = 0;
    for (std::int32_t index = 0; index < frame_count; ++index) {
        const DecodedFrame frame = frame_at(stream, group, index, [&] {
            if (given_width)
                return at_given_width(buffers, decode_cl2_runs(stream, buffers, index, base_offset), *given_width);
            return index == 0 ? decode_first_cl2_frame(stream, buffers, base_offset)
                              : decode_later_cl2_frame(stream, buffers, index, base_offset, group_width);
        });
        group_width = frame.width;
        if (sink.frame(group, index, frame) == WalkStep::stop) return false;
    }
    return true;
}

// The walks over the directories: each group's frames are left to group_frames(group,
// base_offset, frame_count), false when the sink stopped the walk, so that the walk of frames and
// the directory pass find the same groups.
template <typename GroupFrames>
void walk_cel_file(SpriteStream& stream, FrameSink& sink, GroupFrames group_frames) {
    seek_to(stream, 0);
    const auto frame_count = static_cast<std::int32_t>(read_u32(stream));
    if (sink.begin_group(0, frame_count) == WalkStep::stop || !group_frames(0, 0, frame_count)) return;
    sink.end_group(0, frame_count);
}

template <typename GroupFrames>
void walk_cow_file(SpriteStream& stream, FrameSink& sink, GroupFrames group_frames) {
    const std::uint32_t size = file_size(stream);
    std::uint32_t group_offset = grouped_file_header_size;
    for (std::int32_t group = 0; group_offset < size; ++group) {
        seek_to(stream, group_offset);
        const auto frame_count = static_cast<std::int32_t>(read_u32(stream));
        if (sink.begin_group(group, frame_count) == WalkStep::stop || !group_frames(group, group_offset, frame_count) ||
            sink.end_group(group, frame_count) == WalkStep::stop)
            return;
        seek_to(stream, directory_word_offset(group_offset, static_cast<std::uint32_t>(frame_count)));
        const std::uint32_t next_group = group_offset + read_u32(stream);
        // An end word of 0, or one that wraps backwards, would read groups again for ever.
        if (next_group <= group_offset) return;
        group_offset = next_group;
    }
}

template <typename GroupFrames>
void walk_cl2_file(SpriteStream& stream, FrameSink& sink, GroupFrames group_frames) {
    const std::uint32_t size = file_size(stream);
    std::uint32_t group_offset = grouped_file_header_size;
    for (std::int32_t group = 0;; ++group) {
        seek_to(stream, group_offset);
        const auto frame_count = static_cast<std::int32_t>(read_u32(stream));
        // A directory that would reach past the end of the file holds no real frames; decoding
        // them would export up to 2^31 empty frames.
        const std::uint64_t directory_end = std::uint64_t{group_offset} + group_directory_fixed_size +
                                            std::uint64_t{directory_entry_size} * static_cast<std::uint64_t>(frame_count);
        if (frame_count > 0 && directory_end > size) throw DecodeFailure{.error = DecodeError::bad_count, .group = group};
        if (sink.begin_group(group, frame_count) == WalkStep::stop || !group_frames(group, group_offset, frame_count) ||
            sink.end_group(group, frame_count) == WalkStep::stop)
            return;
        const auto end_word = static_cast<std::uint32_t>(frame_count);
        seek_to(stream, directory_word_offset(group_offset, end_word));
        const std::uint32_t group_end = group_offset + read_u32(stream);
        if (group_end >= size) return;
        // Counts of -2 and below would step back onto this directory or before it.
        const std::uint32_t next_directory = directory_word_offset(group_offset, end_word + 1);
        if (next_directory <= group_offset) return;
        group_offset = next_directory;
    }
}

template <typename GroupFrames>
void walk_layout(Layout layout, SpriteStream& stream, FrameSink& sink, GroupFrames group_frames) {
    if (sink.begin_file(layout) == WalkStep::go_on) {
        switch (layout) {
            case Layout::cel: walk_cel_file(stream, sink, group_frames); break;
            case Layout::cow: walk_cow_file(stream, sink, group_frames); break;
            case Layout::cl2: walk_cl2_file(stream, sink, group_frames); break;
        }
    }
    sink.end_file();
}

}  // namespace

void walk_frames(Layout layout, SpriteStream& stream, FrameBuffers& buffers, FrameSink& sink,
                 GivenWidths given_widths) {
    const auto walk_group = layout == Layout::cl2 ? walk_cl2_frames : walk_cel_frames;
    walk_layout(layout, stream, sink, [&](std::int32_t group, std::uint32_t base_offset, std::int32_t frame_count) {
        return walk_group(stream, buffers, sink, group, base_offset, frame_count, width_of_group(given_widths, group));
    });
}

void walk_directories(Layout layout, SpriteStream& stream, FrameSink& sink) {
    walk_layout(layout, stream, sink, [](std::int32_t, std::uint32_t, std::int32_t) { return true; });
}

}  // namespace spritegif

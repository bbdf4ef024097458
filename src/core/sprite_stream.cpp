#include "core/sprite_stream.hpp"

#include <algorithm>

#include "core/failure.hpp"

namespace spritegif {

int read_byte_after_buffer(SpriteStream& stream) {
    if (stream.directory_at_end) return -1;
    stream.directory_start += stream.directory_fill;
    stream.directory_cursor = 0;
    stream.directory_fill = stream.source.read_at(stream.directory_start, stream.directory_buffer);
    // A source gives fewer bytes than asked only at its end.
    stream.directory_at_end = stream.directory_fill < stream.directory_buffer.size();
    if (stream.directory_fill == 0) return -1;
    return stream.directory_buffer[stream.directory_cursor++];
}

std::uint32_t read_u32(SpriteStream& stream) {
    const std::size_t cursor = stream.directory_cursor;
    if (stream.directory_fill - cursor >= directory_entry_size) {
        stream.directory_cursor = cursor + directory_entry_size;
        const std::uint8_t* const bytes = stream.directory_buffer.data() + cursor;
        return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
               std::uint32_t{bytes[3]} << 24;
    }
    std::uint32_t word = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto byte = static_cast<std::uint8_t>(read_byte(stream));
        word |= std::uint32_t{byte} << shift;
    }
    return word;
}

void seek_to(SpriteStream& stream, std::uint32_t offset) {
    // Within the bytes in the buffer the cursor moves alone; they are the file's bytes there.
    if (offset >= stream.directory_start && offset - stream.directory_start <= stream.directory_fill) {
        stream.directory_cursor = static_cast<std::size_t>(offset - stream.directory_start);
        return;
    }
    stream.directory_start = offset;
    stream.directory_cursor = 0;
    stream.directory_fill = 0;
    stream.directory_at_end = false;
}

std::uint32_t file_size(SpriteStream& stream) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(stream.source.size(), UINT32_MAX));
}

FrameWindow open_frame_window(SpriteStream& stream, FrameBuffers& buffers, std::uint32_t base_offset,
                              std::int32_t frame_index, std::uint32_t header_size) {
    seek_to(stream, directory_word_offset(base_offset, static_cast<std::uint32_t>(frame_index)));
    FrameWindow window{};
    window.start_offset = base_offset + read_u32(stream) + header_size;
    window.end_offset = base_offset + read_u32(stream);
    seek_to(stream, window.start_offset);
    stream.run_block_next = window.start_offset;
    stream.run_block_at_end = false;
    buffers.segment_count = 0;
    buffers.last_segment_repeats = 0;
    buffers.write_position = 0;
    return window;
}

RefilledBlock refill_run_block(SpriteStream& stream, std::uint32_t end_offset, std::uint32_t position,
                               std::size_t cursor, std::size_t fill, std::size_t run_size) {
    std::array<std::uint8_t, run_block_size + longest_run_size>& block = stream.run_block;
    // Behind the file's last byte the block holds longest_run_size bytes of 0xFF: a run that
    // crosses the end of the file has them all.
    if (stream.run_block_at_end) return {cursor, fill};
    // The part of a run that the block still holds moves to its front, and the file's next bytes
    // follow it, as far as the frame's end offset or the run's end and the block allow.
    const std::size_t kept = fill - cursor;
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(cursor), block.begin() + static_cast<std::ptrdiff_t>(fill),
              block.begin());
    const std::size_t frame_bytes_left = end_offset - position;
    const std::size_t wanted = std::max(std::min(run_block_size, frame_bytes_left), run_size) - kept;
    const std::size_t delivered = stream.source.read_at(stream.run_block_next, std::span{block}.subspan(kept, wanted));
    stream.run_block_next += delivered;
    if (delivered < wanted) {
        stream.run_block_at_end = true;
        std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(kept + delivered), longest_run_size, past_end_byte);
    }
    return {0, kept + delivered};
}

void frame_too_big() { throw DecodeFailure{DecodeError::frame_too_big}; }

std::span<std::uint8_t> append_runs(FrameBuffers& buffers, std::size_t count, std::int32_t length, RunKind kind) {
    const auto places = static_cast<std::size_t>(length);
    const std::size_t segments_left = segment_capacity - static_cast<std::size_t>(buffers.segment_count);
    if (count > segments_left || (places != 0 && count > (raster_size - buffers.write_position) / places))
        frame_too_big();
    if (count == 0) return {};
    buffers.segments[static_cast<std::size_t>(buffers.segment_count)] = RunSegment{length, kind};
    ++buffers.segment_count;
    buffers.last_segment_repeats = static_cast<std::int32_t>(count - 1);
    const std::span<std::uint8_t> covered{buffers.raster.data() + buffers.write_position, count * places};
    buffers.write_position += count * places;
    return covered;
}

}  // namespace spritegif

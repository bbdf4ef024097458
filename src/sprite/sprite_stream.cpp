#include "sprite/sprite_stream.hpp"

#include <sys/types.h>

#include <algorithm>

#include "fatal/fatal.hpp"
#include "platform/platform.hpp"

namespace spritegif {

std::uint32_t stream_position = 0;
std::array<std::uint8_t, raster_size> frame_raster{};
std::array<RunSegment, segment_capacity> segment_list{};
std::int32_t segment_count = 0;
std::int32_t last_segment_repeats = 0;

std::array<std::uint8_t, run_block_size + longest_run_size> run_block{};
std::size_t run_cursor = 0;
std::size_t run_block_fill = 0;
std::size_t write_position = 0;

namespace {
// The one sprite stream's buffer; the process reads one sprite file.
std::array<char, std::size_t{1} << 12> sprite_stream_buffer;
// The file ended within the run block: nothing more is read for the frame.
bool run_block_at_end = false;
}  // namespace

void buffer_sprite_stream(std::FILE* sprite_stream) {
    std::setvbuf(sprite_stream, sprite_stream_buffer.data(), _IOFBF, sprite_stream_buffer.size());
}

std::uint32_t read_u32(std::FILE* sprite_stream) {
    std::uint32_t word = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto byte = static_cast<std::uint8_t>(read_byte(sprite_stream));
        word |= std::uint32_t{byte} << shift;
    }
    return word;
}

void seek_to(std::FILE* sprite_stream, std::uint32_t offset) {
    fseeko(sprite_stream, static_cast<off_t>(offset), SEEK_SET);
}

std::uint32_t file_size(std::FILE* sprite_stream) {
    fseeko(sprite_stream, 0, SEEK_END);
    const off_t size = ftello(sprite_stream);
    if (size < 0) return 0;
    constexpr auto largest_offset = static_cast<off_t>(UINT32_MAX);
    return static_cast<std::uint32_t>(size < largest_offset ? size : largest_offset);
}

FrameWindow open_frame_window(std::FILE* sprite_stream, std::uint32_t base_offset,
                              std::int32_t frame_index, std::uint32_t header_size) {
    seek_to(sprite_stream, directory_word_offset(base_offset, static_cast<std::uint32_t>(frame_index)));
    FrameWindow window{};
    window.start_offset = base_offset + read_u32(sprite_stream) + header_size;
    window.end_offset = base_offset + read_u32(sprite_stream);
    seek_to(sprite_stream, window.start_offset);
    stream_position = window.start_offset;
    run_cursor = 0;
    run_block_fill = 0;
    run_block_at_end = false;
    segment_count = 0;
    last_segment_repeats = 0;
    write_position = 0;
    return window;
}

const std::uint8_t* refill_run_block(std::FILE* sprite_stream, std::uint32_t end_offset, std::size_t run_size) {
    // Behind the file's last byte the block holds longest_run_size bytes of 0xFF: a run that
    // crosses the end of the file has them all.
    if (run_block_at_end) return run_cursor < run_block_fill ? run_block.data() + run_cursor : nullptr;
    // The part of a run that the block still holds moves to its front, and the file's next bytes
    // follow it, as far as the frame's end offset or the run's end and the block allow.
    const std::size_t kept = run_block_fill - run_cursor;
    std::copy(run_block.begin() + static_cast<std::ptrdiff_t>(run_cursor),
              run_block.begin() + static_cast<std::ptrdiff_t>(run_block_fill), run_block.begin());
    const std::size_t frame_bytes_left = end_offset - stream_position;
    const std::size_t wanted = std::max(std::min(run_block_size, frame_bytes_left), run_size) - kept;
    const std::size_t delivered = read_stream_bytes(std::span{run_block}.subspan(kept, wanted), sprite_stream);
    run_cursor = 0;
    run_block_fill = kept + delivered;
    if (delivered < wanted) {
        run_block_at_end = true;
        std::fill_n(run_block.begin() + static_cast<std::ptrdiff_t>(run_block_fill), longest_run_size, past_end_byte);
        if (run_block_fill == 0) return nullptr;
    }
    return run_block.data();
}

void frame_too_big() { fatal("frame too big\n"); }

std::span<std::uint8_t> append_runs(std::size_t count, std::int32_t length, RunKind kind) {
    const auto places = static_cast<std::size_t>(length);
    const std::size_t segments_left = segment_capacity - static_cast<std::size_t>(segment_count);
    if (count > segments_left || (places != 0 && count > (raster_size - write_position) / places))
        frame_too_big();
    if (count == 0) return {};
    segment_list[static_cast<std::size_t>(segment_count)] = RunSegment{length, kind};
    ++segment_count;
    last_segment_repeats = static_cast<std::int32_t>(count - 1);
    const std::span<std::uint8_t> covered{frame_raster.data() + write_position, count * places};
    write_position += count * places;
    return covered;
}

}  // namespace spritegif

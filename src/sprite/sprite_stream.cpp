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

namespace {
// The one sprite stream's buffer; the process reads one sprite file.
std::array<char, std::size_t{1} << 16> sprite_stream_buffer;
// Next raster place to be covered; only moves forward within a frame.
std::size_t write_position = 0;
}  // namespace

void read_bytes(std::FILE* sprite_stream, std::span<std::uint8_t> bytes) {
    stream_position += static_cast<std::uint32_t>(bytes.size());
    const std::size_t delivered = read_stream_bytes(bytes, sprite_stream);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(delivered), bytes.end(), past_end_byte);
}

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
    // Skip runs rely on a raster of 0, and only the places below a frame's length are written.
    std::fill_n(frame_raster.begin(), write_position, std::uint8_t{0});
    seek_to(sprite_stream, directory_word_offset(base_offset, static_cast<std::uint32_t>(frame_index)));
    FrameWindow window{};
    window.start_offset = base_offset + read_u32(sprite_stream) + header_size;
    window.end_offset = base_offset + read_u32(sprite_stream);
    seek_to(sprite_stream, window.start_offset);
    stream_position = window.start_offset;
    segment_count = 0;
    write_position = 0;
    return window;
}

std::span<std::uint8_t> append_run(std::int32_t length, RunKind kind) {
    const auto places = static_cast<std::size_t>(length);
    if (places > raster_size - write_position ||
        static_cast<std::size_t>(segment_count) == segment_capacity)
        fatal("frame too big\n");
    segment_list[static_cast<std::size_t>(segment_count)] = RunSegment{length, kind};
    ++segment_count;
    const std::span<std::uint8_t> run{frame_raster.data() + write_position, places};
    write_position += places;
    return run;
}

std::span<std::uint8_t> append_runs(std::size_t count, std::int32_t length, RunKind kind) {
    const auto places = static_cast<std::size_t>(length);
    const std::size_t segments_left = segment_capacity - static_cast<std::size_t>(segment_count);
    if (count > segments_left || (places != 0 && count > (raster_size - write_position) / places))
        fatal("frame too big\n");
    std::fill_n(segment_list.begin() + segment_count, count, RunSegment{length, kind});
    segment_count += static_cast<std::int32_t>(count);
    const std::span<std::uint8_t> covered{frame_raster.data() + write_position, count * places};
    write_position += count * places;
    return covered;
}

std::int32_t frame_length() { return static_cast<std::int32_t>(write_position); }

}  // namespace spritegif

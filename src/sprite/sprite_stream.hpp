#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace spritegif {

// Frame directory, at a base offset B (0 in a cel file, the group offset in grouped files).
// All words are unsigned 32-bit little-endian:
//   B + 0            frame count N, used as a signed number (0 or negative: no frames)
//   B + 4 + 4i       start of frame i, relative to B
//   B + 4 + 4N       end of frame N - 1, relative to B
// Frame i ends where frame i + 1 begins. Sums are taken modulo 2^32 and nothing is validated:
// past the end of the file every byte reads as 0xFF.
inline constexpr std::uint32_t directory_entry_size = 4;
inline constexpr std::uint32_t frame_header_size = 10;  // skipped unread where a frame has one

// The process-wide frame buffers. The segment list holds one entry per raster byte, so every
// frame that fits the raster fits the list, however many runs it takes.
inline constexpr std::size_t raster_size = std::size_t{1} << 20;
inline constexpr std::size_t segment_capacity = raster_size;

inline constexpr char drawn_kind = 'D';    // pixels written with indices from the file
inline constexpr char skipped_kind = 'S';  // pixels passed over; they keep index 0

struct RunSegment {
    std::int32_t length;
    char kind;
};

extern std::uint32_t stream_position;
extern std::array<std::uint8_t, raster_size> frame_raster;
extern std::array<RunSegment, segment_capacity> segment_list;
extern std::int32_t segment_count;

// Next byte of the stream (0..255), or -1 at its end; every call, at the end too, counts one
// more in stream_position.
int read_byte(std::FILE* sprite_stream);
// Four read_byte calls, least significant byte first, keeping the low eight bits of each.
std::uint32_t read_u32(std::FILE* sprite_stream);
// Absolute seek; any 32-bit offset is reachable, and the result is not examined.
void seek_to(std::FILE* sprite_stream, std::uint32_t offset);
// Size of the file in bytes, capped at the largest 32-bit offset.
std::uint32_t file_size(std::FILE* sprite_stream);

struct FrameWindow {
    std::uint32_t start_offset;  // of the first run, after any frame header
    std::uint32_t end_offset;
};

// Starts the decode of frame frame_index of the directory at base_offset: clears the raster,
// reads the frame's two directory words, skips header_size bytes, seeks to the first run and
// resets stream_position, the segment list and the frame length. The decoder then reads runs
// while stream_position < end_offset, testing only between runs.
FrameWindow open_frame_window(std::FILE* sprite_stream, std::uint32_t base_offset,
                              std::int32_t frame_index, std::uint32_t header_size);

// Records the next run of the frame and returns the raster places that it covers, for the
// decoder to fill. A frame that would outgrow the raster or the segment list ends the process
// with "frame too big" before anything is written.
std::span<std::uint8_t> append_run(std::int32_t length, char kind);

// Raster places covered by the runs of the frame so far: the frame length.
std::int32_t frame_length();

// The frame's "length = %d, width = %d, height = %d" line on standard error.
void report_frame(std::int32_t length, std::int32_t width, std::int32_t height);

}  // namespace spritegif

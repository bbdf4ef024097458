#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/platform.hpp"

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

// B + 4 + 4i modulo 2^32: word i after the count, the start word of frame i (i = N gives the end
// word, i = N + 1 the first byte behind the directory).
constexpr std::uint32_t directory_word_offset(std::uint32_t base_offset, std::uint32_t word_index) {
    return base_offset + directory_entry_size + directory_entry_size * word_index;
}

// Grouped files start with a 32-byte file header, never read; the first group follows it.
inline constexpr std::uint32_t grouped_file_header_size = 32;

// The process-wide frame buffers. The segment list holds one entry per raster byte, yet a run of
// no pixels (a control byte 0) takes an entry and no raster: a frame that fits the raster can
// still outgrow the list, so append_run guards both.
inline constexpr std::size_t raster_size = std::size_t{1} << 20;
inline constexpr std::size_t segment_capacity = raster_size;

enum class RunKind : char {
    drawn = 'D',    // pixels written with indices from the file
    skipped = 'S',  // pixels passed over; they keep index 0
};

struct RunSegment {
    std::int32_t length;
    RunKind kind;
};

extern std::uint32_t stream_position;
// Written only through the places that append_run hands out.
extern std::array<std::uint8_t, raster_size> frame_raster;
extern std::array<RunSegment, segment_capacity> segment_list;
extern std::int32_t segment_count;

// Every byte past the end of the file reads as 0xFF to the decoders.
inline constexpr std::uint8_t past_end_byte = 0xFF;

// Next byte of the stream (0..255), or -1 at its end; every call, at the end too, counts one
// more in stream_position. Inline: the decoders call it for every run.
inline int read_byte(std::FILE* sprite_stream) {
    ++stream_position;
    // The end of file stays seen until the next seek, so a frame that reaches far past the end
    // costs no system call per byte.
    return read_stream_byte(sprite_stream);
}
// Fills bytes from the stream, with 0xFF from its end on, as one read_byte call per byte would.
void read_bytes(std::FILE* sprite_stream, std::span<std::uint8_t> bytes);
// True once a read has met the end of the file, until the next seek: from there on every byte
// is 0xFF, and a decoder may take the rest of its frame in bulk.
inline bool at_end_of_file(std::FILE* sprite_stream) { return stream_at_end(sprite_stream); }
// Gives a stream just opened, before its first read, a 64 KiB buffer of the program's own:
// fewer reads of the file, and seeks within a buffer's reach read nothing again.
void buffer_sprite_stream(std::FILE* sprite_stream);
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

// Starts the decode of frame frame_index of the directory at base_offset: clears the raster
// (the places that the previous frame covered: nothing else writes the raster),
// reads the frame's two directory words, skips header_size bytes, seeks to the first run and
// resets stream_position, the segment list and the frame length. The decoder then reads runs
// while stream_position < end_offset, testing only between runs.
FrameWindow open_frame_window(std::FILE* sprite_stream, std::uint32_t base_offset,
                              std::int32_t frame_index, std::uint32_t header_size);

// Records the next run of the frame and returns the raster places that it covers, for the
// decoder to fill. A frame that would outgrow the raster or the segment list ends the process
// with "frame too big" before anything is written.
std::span<std::uint8_t> append_run(std::int32_t length, RunKind kind);
// As count calls of append_run(length, kind); returns the places of all of them. When they
// would not all fit it ends the process with "frame too big", before storing any.
std::span<std::uint8_t> append_runs(std::size_t count, std::int32_t length, RunKind kind);

// Raster places covered by the runs of the frame so far: the frame length.
std::int32_t frame_length();

}  // namespace spritegif

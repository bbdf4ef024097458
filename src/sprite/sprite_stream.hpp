#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
// Every run writes all of its places, a skip run its zeros too, so no frame shows pixels of the
// one before it and the raster is never cleared. The places behind a frame's length hold
// whatever the stores of its last runs left there.
extern std::array<std::uint8_t, raster_size> frame_raster;
extern std::array<RunSegment, segment_capacity> segment_list;
extern std::int32_t segment_count;
// Further copies of the frame's last entry that follow it, counted rather than stored: a frame
// that reaches far past the end of the file ends in up to a million equal one-place runs, and
// storing each would cost more than all the rest of its decoding. The readers of the list take
// them as entries of their own, and they count against the list's capacity as stored entries do.
extern std::int32_t last_segment_repeats;

// Every byte past the end of the file reads as 0xFF to the decoders.
inline constexpr std::uint8_t past_end_byte = 0xFF;

// Next byte of the stream (0..255), or -1 at its end; every call, at the end too, counts one
// more in stream_position.
inline int read_byte(std::FILE* sprite_stream) {
    ++stream_position;
    return read_stream_byte(sprite_stream);
}
// Gives a stream just opened, before its first read, a 4 KiB buffer of the program's own, for
// the directory words. A frame's runs go round it into the run block; a larger one would only be
// filled again, to no use, at every seek from a directory to its frame and back.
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

// Starts the decode of frame frame_index of the directory at base_offset: reads the frame's two
// directory words, skips header_size bytes, seeks to the first run and
// resets stream_position, the run block, the segment list and the frame length. The decoder then
// takes runs from the run block while stream_position < end_offset, testing only between runs.
FrameWindow open_frame_window(std::FILE* sprite_stream, std::uint32_t base_offset,
                              std::int32_t frame_index, std::uint32_t header_size);

// The run data of the frame being decoded, read from the sprite stream a block at a time into a
// buffer of the program's own, so that taking a run costs no library call. Bytes past the end of
// the file read as 0xFF, as with read_byte. The block holds bytes of one frame only: the next
// open_frame_window starts it afresh, and reads the file again after its seek. Nothing past the
// frame's end offset is read unless a run crosses it.
inline constexpr std::size_t run_block_size = std::size_t{1} << 16;
// The most bytes that one run takes: a CEL literal run's control byte and its 127 index bytes.
inline constexpr std::size_t longest_run_size = 128;
// Behind the bytes that may be taken, one longest run more can always be read (see put_places).
extern std::array<std::uint8_t, run_block_size + longest_run_size> run_block;
extern std::size_t run_cursor;      // next byte of the frame, at stream_position in the file
extern std::size_t run_block_fill;  // bytes of the file in the block

// Next raster place to be covered; only moves forward within a frame.
extern std::size_t write_position;

// What changes with every run, held in a decoder's locals while it takes the runs of a frame and
// saved back to the globals above when it is done or calls out: a store into the raster may
// alias any global, so with the globals themselves the compiler would read each of them again
// for every run.
struct RunState {
    std::size_t cursor;          // run_cursor
    std::size_t fill;            // run_block_fill
    std::uint32_t position;      // stream_position
    std::size_t write_position;  // write_position
    std::size_t segment_count;   // segment_count
};
inline RunState load_run_state() {
    return {run_cursor, run_block_fill, stream_position, write_position, static_cast<std::size_t>(segment_count)};
}
inline void save_run_state(const RunState& state) {
    run_cursor = state.cursor;
    run_block_fill = state.fill;
    stream_position = state.position;
    write_position = state.write_position;
    segment_count = static_cast<std::int32_t>(state.segment_count);
}

// Reads on from the file until the block holds run_size bytes from the cursor on; nullptr when
// the cursor has passed the end of the file (see next_run). Works on the globals.
const std::uint8_t* refill_run_block(std::FILE* sprite_stream, std::uint32_t end_offset, std::size_t run_size);
inline const std::uint8_t* refill_run_block(std::FILE* sprite_stream, std::uint32_t end_offset, std::size_t run_size,
                                            RunState& state) {
    save_run_state(state);
    const std::uint8_t* const run = refill_run_block(sprite_stream, end_offset, run_size);
    state = load_run_state();
    return run;
}
// The bytes of the next run, of which at least its control byte is in the block; nullptr once
// every byte from the cursor on lies past the end of the file, where a decoder may take the rest
// of its frame in bulk (every byte is 0xFF).
inline const std::uint8_t* next_run(std::FILE* sprite_stream, std::uint32_t end_offset, RunState& state) {
    if (state.cursor < state.fill) return run_block.data() + state.cursor;
    return refill_run_block(sprite_stream, end_offset, 1, state);
}
// The run that next_run gave, with all of its run_size bytes in the block.
inline const std::uint8_t* whole_run(std::FILE* sprite_stream, std::uint32_t end_offset, const std::uint8_t* run,
                                     std::size_t run_size, RunState& state) {
    if (run_size <= state.fill - state.cursor) return run;
    return refill_run_block(sprite_stream, end_offset, run_size, state);
}
// Moves past the byte_count bytes of the run just decoded.
inline void take_run(std::size_t byte_count, RunState& state) {
    state.cursor += byte_count;
    state.position += static_cast<std::uint32_t>(byte_count);
}

// Ends the process with "frame too big"; out of line, away from the decoders' loops.
[[noreturn]] void frame_too_big();

// Records the next run of the frame and returns the raster places that it covers, for the
// decoder to fill. A frame that would outgrow the raster or the segment list ends the process
// with "frame too big" before anything is written. Inline: the decoders call it for every run.
inline std::span<std::uint8_t> append_run(std::int32_t length, RunKind kind, RunState& state) {
    const auto places = static_cast<std::size_t>(length);
    if (places > raster_size - state.write_position || state.segment_count == segment_capacity) frame_too_big();
    segment_list[state.segment_count] = RunSegment{length, kind};
    ++state.segment_count;
    const std::span<std::uint8_t> run{frame_raster.data() + state.write_position, places};
    state.write_position += places;
    return run;
}
// The same on the globals.
inline std::span<std::uint8_t> append_run(std::int32_t length, RunKind kind) {
    RunState state = load_run_state();
    const std::span<std::uint8_t> run = append_run(length, kind, state);
    save_run_state(state);
    return run;
}
// The decoders write the places of a run in stores of a fixed size, which may reach up to one
// store past the run: the runs after it write those places in turn. Only near the end of the
// raster are the stores cut to the run.
inline constexpr std::size_t run_store_size = 16;
inline bool room_for_run_stores(std::span<std::uint8_t> places) {
    return static_cast<std::size_t>(frame_raster.data() + raster_size - places.data()) >= longest_run_size + run_store_size;
}
// The stores alone, for a caller that has made sure of room for them: from the index bytes that
// follow a drawn run's control byte in the run block, or of one index (0 for a skip run).
inline void store_places(std::uint8_t* places, std::size_t length, const std::uint8_t* indices) {
    for (std::size_t k = 0; k < length; k += run_store_size) std::memcpy(places + k, indices + k, run_store_size);
}
inline void store_places(std::uint8_t* places, std::size_t length, std::uint8_t index) {
    for (std::size_t k = 0; k < length; k += run_store_size) std::memset(places + k, index, run_store_size);
}
// The places of a drawn run from the index bytes that follow its control byte in the run block.
inline void put_places(std::span<std::uint8_t> places, const std::uint8_t* indices) {
    if (!room_for_run_stores(places)) {
        std::copy_n(indices, places.size(), places.begin());
        return;
    }
    store_places(places.data(), places.size(), indices);
}
// The places of a run of one index, 0 for a skip run.
inline void put_places(std::span<std::uint8_t> places, std::uint8_t index) {
    if (!room_for_run_stores(places)) {
        std::fill(places.begin(), places.end(), index);
        return;
    }
    store_places(places.data(), places.size(), index);
}

// As count calls of append_run(length, kind), the frame's last runs: one entry and count - 1
// last_segment_repeats. Returns the places of all of them. When they would not all fit it ends
// the process with "frame too big", before storing any.
std::span<std::uint8_t> append_runs(std::size_t count, std::int32_t length, RunKind kind);

// Raster places covered by the runs of the frame so far: the frame length.
inline std::int32_t frame_length() { return static_cast<std::int32_t>(write_position); }

}  // namespace spritegif

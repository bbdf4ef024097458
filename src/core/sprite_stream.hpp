#pragma once

// The sprite stream and the frame buffers: what a decoder reads from and what it fills. Both are
// objects of their owner's (one of each per conversion, allocated once and used for frame after
// frame), passed by reference; nothing here is global.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "core/byte_source.hpp"
#include "core/format.hpp"

namespace spritegif {

// The frame buffers' limits. The segment list holds one entry per raster byte, yet a run of no
// pixels (a control byte 0) takes an entry and no raster: a frame that fits the raster can still
// outgrow the list, so append_run guards both.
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

// The opacity mask of a frame, the CL2 width inference's view of it: bit k % 64 of word k / 64 is
// 1 at every drawn place k and 0 elsewhere, up to two words past the last place, as far as
// scoring reads.
inline constexpr std::size_t mask_word_bits = 64;
constexpr std::size_t opacity_mask_words(std::size_t frame_length) { return frame_length / mask_word_bits + 2; }

// The raster and segment list of the frame decoded last, and the opacity mask of its width
// inference. They are never cleared: every run writes all of its places, a skip run its zeros
// too, so no frame shows pixels of the one before it; the places behind a frame's length hold
// whatever the stores of its last runs left there, and every reader keeps to the frame's places
// and entries. So a new FrameBuffers is not cleared either (allocate).
struct FrameBuffers {
    std::array<std::uint8_t, raster_size> raster;
    std::array<RunSegment, segment_capacity> segments;
    std::int32_t segment_count = 0;
    // Further copies of the frame's last entry that follow it, counted rather than stored: a
    // frame that reaches far past the end of the file ends in up to a million equal one-place
    // runs, and storing each would cost more than all the rest of its decoding. The readers of
    // the list take them as entries of their own, and they count against the list's capacity as
    // stored entries do.
    std::int32_t last_segment_repeats = 0;
    // Next raster place to be covered; only moves forward within a frame. At the end of a frame
    // it is the frame's length.
    std::size_t write_position = 0;
    std::array<std::uint64_t, opacity_mask_words(raster_size)> opacity_mask;

    static std::unique_ptr<FrameBuffers> allocate() { return std::make_unique_for_overwrite<FrameBuffers>(); }
    std::int32_t frame_length() const { return static_cast<std::int32_t>(write_position); }
};

// The run data of the frame being decoded are read a block at a time into a buffer of the
// stream's own, so that taking a run costs no call of the source. Bytes past the end of the
// file read as 0xFF. The block holds bytes of one frame only: the next open_frame_window starts
// it afresh, and reads the source again from its start offset. Nothing past the frame's end
// offset is read unless a run crosses it.
inline constexpr std::size_t run_block_size = std::size_t{1} << 16;
// The directory words go through a buffer of their own. A frame's runs go round it into the run
// block; a larger one would only be filled again, to no use, at every seek from a directory to
// its frame and back.
inline constexpr std::size_t directory_buffer_size = std::size_t{1} << 12;

// A sprite file being read, from a source that it does not own, and its buffers.
struct SpriteStream {
    explicit SpriteStream(ByteSource& from) : source(from) {}
    SpriteStream(const SpriteStream&) = delete;
    SpriteStream& operator=(const SpriteStream&) = delete;

    // Behind the bytes that may be taken, one longest run more can always be read (see put_places).
    // First, so that the decoders reach the stream and its block through one pointer.
    std::array<std::uint8_t, run_block_size + longest_run_size> run_block{};
    ByteSource& source;
    // The offset in the file of the byte after those that the block was given.
    std::uint64_t run_block_next = 0;
    // The file ended within the run block: nothing more is read for the frame.
    bool run_block_at_end = false;
    // The directory buffer holds the file's bytes from directory_start on, directory_fill of
    // them; read_byte takes the one at the cursor. Once a fill came short the file's end lies
    // behind them, and read_byte gives -1 there until a seek leaves the buffer, as a stream's
    // end-of-file stays until a seek.
    std::size_t directory_cursor = 0;
    std::size_t directory_fill = 0;
    std::uint64_t directory_start = 0;
    bool directory_at_end = false;
    std::array<std::uint8_t, directory_buffer_size> directory_buffer{};
};

// Fills the directory buffer with the bytes behind it and gives the first, or -1 at the end of
// the file. Out of line, away from read_byte's callers.
int read_byte_after_buffer(SpriteStream& stream);
// Next byte of the stream (0..255), or -1 at its end.
inline int read_byte(SpriteStream& stream) {
    if (stream.directory_cursor < stream.directory_fill) return stream.directory_buffer[stream.directory_cursor++];
    return read_byte_after_buffer(stream);
}
// Four bytes, least significant first, keeping the low eight bits of each: 0xFF past the end.
std::uint32_t read_u32(SpriteStream& stream);
// Absolute seek to any 32-bit offset, past the end of the file too, where reads find nothing.
void seek_to(SpriteStream& stream, std::uint32_t offset);
// Size of the file in bytes as the source gives it now, capped at the largest 32-bit offset.
std::uint32_t file_size(SpriteStream& stream);

struct FrameWindow {
    std::uint32_t start_offset;  // of the first run, after any frame header
    std::uint32_t end_offset;
};

// Starts the decode of frame frame_index of the directory at base_offset: reads the frame's two
// directory words, skips header_size bytes, seeks to the first run and empties the run block,
// the segment list and the frame. The decoder then takes runs while its position is below the
// end offset, testing only between runs.
FrameWindow open_frame_window(SpriteStream& stream, FrameBuffers& buffers, std::uint32_t base_offset,
                              std::int32_t frame_index, std::uint32_t header_size);

// How far a decoder has taken the runs of its frame, and how far it has filled the raster and
// the segment list: held in the decoder's locals while it takes the runs, and handed to the
// frame buffers at the end (end_frame). A store into the raster may alias any object in memory,
// so with the objects' own members the compiler would read each of them again for every run.
struct RunReader {
    std::uint32_t end_offset;
    std::uint32_t position;  // offset in the file of the byte at the cursor
    std::size_t cursor;      // next byte of the frame in the run block
    std::size_t fill;        // bytes of the file in the block
};
struct RunWriter {
    std::size_t write_position;
    std::size_t segment_count;
};
inline RunReader start_reading(const FrameWindow& window) { return {window.end_offset, window.start_offset, 0, 0}; }
inline void end_frame(FrameBuffers& buffers, const RunWriter& writer) {
    buffers.write_position = writer.write_position;
    buffers.segment_count = static_cast<std::int32_t>(writer.segment_count);
}

// Where the block stands after refill_run_block: the cursor and the bytes in it.
struct RefilledBlock {
    std::size_t cursor;
    std::size_t fill;
};
// Reads on from the source until the block holds run_size bytes from the cursor on. Out of line;
// the reader's fields go by value and the block's bounds come back in registers, so that the
// reader stays in registers in the decoders' loops.
RefilledBlock refill_run_block(SpriteStream& stream, std::uint32_t end_offset, std::uint32_t position,
                               std::size_t cursor, std::size_t fill, std::size_t run_size);
// The run at the cursor after the refill; null when the cursor has passed the end of the file
// (see next_run).
inline const std::uint8_t* refill(SpriteStream& stream, RunReader& reader, std::size_t run_size) {
    const RefilledBlock refilled =
        refill_run_block(stream, reader.end_offset, reader.position, reader.cursor, reader.fill, run_size);
    reader.cursor = refilled.cursor;
    reader.fill = refilled.fill;
    return reader.cursor < reader.fill ? stream.run_block.data() + reader.cursor : nullptr;
}
// The bytes of the next run, of which at least its control byte is in the block; null once
// every byte from the cursor on lies past the end of the file, where a decoder may take the rest
// of its frame in bulk (every byte is 0xFF).
inline const std::uint8_t* next_run(SpriteStream& stream, RunReader& reader) {
    if (reader.cursor < reader.fill) return stream.run_block.data() + reader.cursor;
    return refill(stream, reader, 1);
}
// The run that next_run gave, with all of its run_size bytes in the block.
inline const std::uint8_t* whole_run(SpriteStream& stream, RunReader& reader, const std::uint8_t* run,
                                     std::size_t run_size) {
    if (run_size <= reader.fill - reader.cursor) return run;
    return refill(stream, reader, run_size);
}
// Moves past the byte_count bytes of the run just decoded.
inline void take_run(RunReader& reader, std::size_t byte_count) {
    reader.cursor += byte_count;
    reader.position += static_cast<std::uint32_t>(byte_count);
}

// Throws DecodeFailure frame_too_big; out of line, away from the decoders' loops.
[[noreturn]] void frame_too_big();

// Records the next run of the frame and returns the raster places that it covers, for the
// decoder to fill. A frame that would outgrow the raster or the segment list fails
// (frame_too_big) before anything is written. Inline: the decoders call it for every run.
inline std::span<std::uint8_t> append_run(FrameBuffers& buffers, RunWriter& writer, std::int32_t length,
                                          RunKind kind) {
    const auto places = static_cast<std::size_t>(length);
    if (places > raster_size - writer.write_position || writer.segment_count == segment_capacity) frame_too_big();
    buffers.segments[writer.segment_count] = RunSegment{length, kind};
    ++writer.segment_count;
    const std::span<std::uint8_t> run{buffers.raster.data() + writer.write_position, places};
    writer.write_position += places;
    return run;
}
// The decoders write the places of a run in stores of a fixed size, which may reach up to one
// store past the run: the runs after it write those places in turn. Only near the end of the
// raster are the stores cut to the run.
inline constexpr std::size_t run_store_size = 16;
inline bool room_for_run_stores(const FrameBuffers& buffers, std::span<std::uint8_t> places) {
    const auto first_place = static_cast<std::size_t>(places.data() - buffers.raster.data());
    return raster_size - first_place >= longest_run_size + run_store_size;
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
inline void put_places(const FrameBuffers& buffers, std::span<std::uint8_t> places, const std::uint8_t* indices) {
    if (!room_for_run_stores(buffers, places)) {
        std::copy_n(indices, places.size(), places.begin());
        return;
    }
    store_places(places.data(), places.size(), indices);
}
// The places of a run of one index, 0 for a skip run.
inline void put_places(const FrameBuffers& buffers, std::span<std::uint8_t> places, std::uint8_t index) {
    if (!room_for_run_stores(buffers, places)) {
        std::fill(places.begin(), places.end(), index);
        return;
    }
    store_places(places.data(), places.size(), index);
}

// After end_frame, the frame's last runs: count runs of one length and kind, as one entry and
// count - 1 last_segment_repeats. Returns the places of all of them. When they would not all
// fit it fails (frame_too_big), before storing any.
std::span<std::uint8_t> append_runs(FrameBuffers& buffers, std::size_t count, std::int32_t length, RunKind kind);

}  // namespace spritegif

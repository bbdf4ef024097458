#include "sprite/cl2.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "fatal/fatal.hpp"
#include "output/file_names.hpp"
#include "output/merge_script.hpp"
#include "sprite/sprite_stream.hpp"

namespace spritegif {

namespace {

// Grouped CL2 file:
//   0              32-byte file header
//   32             group directory 0: count n, n start words, end word E (relative to G = 32)
//   G + 4n + 8     the next group directory, right behind the end word of the one at G
// Frame data lie wherever the directories point; each frame starts with a 10-byte header.
// The walk ends after the first group whose last frame ends (G + E) at or past the end of file.
//
// CL2 runs. Each run starts with a control byte b:
//   0x00..0x7F  skip run:    b pixels (0 is a run of no pixels), nothing follows
//   0x80..0xBE  fill run:    0xBF - b pixels (63 down to 1), one index byte for all of them
//   0xBF..0xFF  literal run: 0x100 - b pixels (65 down to 1), that many index bytes follow
constexpr std::uint8_t cl2_last_skip = 0x7F;
constexpr std::uint8_t cl2_first_literal = 0xBF;
constexpr int cl2_fill_base = 0xBF;
constexpr int cl2_literal_base = 0x100;
constexpr std::uint32_t past_end_run_size = 2;  // control byte 0xFF and one index byte
// Candidate widths run from 5 up to the frame length - 6, so every candidate leaves two rows.
constexpr std::int32_t narrowest_candidate = 5;
constexpr std::int32_t widest_candidate_below_length = 6;
constexpr std::uint32_t group_directory_fixed_size = 8;  // count and end word

// Width of every frame of the group being decoded, set by the group's frame 0.
std::int32_t cl2_width = 0;
// During a width inference, byte k is 1 where raster place k lies in a drawn run, else 0.
std::array<std::uint8_t, raster_size> opacity_mask{};

void build_opacity_mask() {
    std::size_t place = 0;
    for (std::int32_t k = 0; k < segment_count; ++k) {
        const RunSegment& segment = segment_list[static_cast<std::size_t>(k)];
        const auto length = static_cast<std::size_t>(segment.length);
        std::fill_n(opacity_mask.begin() + static_cast<std::ptrdiff_t>(place), length,
                    segment.kind == RunKind::drawn ? 1 : 0);
        place += length;
    }
}

}  // namespace

void convert_cl2_file(std::FILE* sprite_stream, std::string_view base_name) {
    const std::uint32_t size = file_size(sprite_stream);
    std::int32_t group_number = 0;
    std::uint32_t group_offset = grouped_file_header_size;
    open_merge_script(base_name);
    for (;;) {
        const std::string group_name = numbered_name(base_name, group_number++);
        seek_to(sprite_stream, group_offset);
        const auto frame_count = static_cast<std::int32_t>(read_u32(sprite_stream));
        // A directory that would reach past the end of the file holds no real frames; decoding
        // them would export up to 2^31 empty frames.
        const std::uint64_t directory_end = std::uint64_t{group_offset} + group_directory_fixed_size +
                                            std::uint64_t{directory_entry_size} * static_cast<std::uint64_t>(frame_count);
        if (frame_count > 0 && directory_end > size) fatal("bad count\n");
        for (std::int32_t frame = 0; frame < frame_count; ++frame)
            finish_frame(decode_cl2_frame(sprite_stream, frame, group_offset), group_name, frame);
        write_merge_commands(group_name, frame_count);
        const auto end_word = static_cast<std::uint32_t>(frame_count);
        seek_to(sprite_stream, directory_word_offset(group_offset, end_word));
        const std::uint32_t group_end = group_offset + read_u32(sprite_stream);
        if (group_end >= size) break;
        // Counts of -2 and below would step back onto this directory or before it.
        const std::uint32_t next_directory = directory_word_offset(group_offset, end_word + 1);
        if (next_directory <= group_offset) break;
        group_offset = next_directory;
    }
    close_merge_script();
}

DecodedFrame decode_cl2_frame(std::FILE* sprite_stream, std::int32_t frame_index, std::uint32_t base_offset) {
    const FrameWindow window = open_frame_window(sprite_stream, base_offset, frame_index, frame_header_size);
    // stream_position is tested between runs only: a run is always decoded whole.
    while (stream_position < window.end_offset) {
        if (at_end_of_file(sprite_stream)) {
            // Every run from here on is 0xFF 0xFF, a literal run of one place of index 0xFF; the
            // last one may cross the end offset.
            const std::uint32_t bytes_left = window.end_offset - stream_position;
            const std::uint32_t runs = bytes_left / past_end_run_size + bytes_left % past_end_run_size;
            const std::span<std::uint8_t> places = append_runs(runs, cl2_literal_base - past_end_byte, RunKind::drawn);
            std::fill(places.begin(), places.end(), past_end_byte);
            stream_position += past_end_run_size * runs;
            break;
        }
        const auto control = static_cast<std::uint8_t>(read_byte(sprite_stream));
        if (control <= cl2_last_skip) {
            append_run(control, RunKind::skipped);
        } else if (control < cl2_first_literal) {
            const auto index = static_cast<std::uint8_t>(read_byte(sprite_stream));
            const std::span<std::uint8_t> run = append_run(cl2_fill_base - control, RunKind::drawn);
            std::fill(run.begin(), run.end(), index);
        } else {
            read_bytes(sprite_stream, append_run(cl2_literal_base - control, RunKind::drawn));
        }
    }

    const std::int32_t length = frame_length();
    if (frame_index == 0) cl2_width = infer_width_from_overlap(length);
    return DecodedFrame{length, cl2_width, length / cl2_width};
}

std::int32_t infer_width_from_overlap(std::int32_t frame_length) {
    if (segment_count == 0) fatal("no segs\n");
    // The mask depends only on the segment list, so one build serves every candidate.
    build_opacity_mask();
    std::int32_t best_width = 0;
    std::int32_t best_score = -1;
    for (std::int32_t width = narrowest_candidate; width <= frame_length - widest_candidate_below_length; ++width) {
        if (frame_length % width != 0) continue;
        const std::int32_t score = score_vertical_overlap(opacity_mask, frame_length, width);
        if (score > best_score) {
            best_width = width;
            best_score = score;
        }
    }
    if (best_width == 0) fatal("no widths\n");
    return best_width;
}

std::int32_t score_vertical_overlap(std::span<const std::uint8_t> mask, std::int32_t frame_length,
                                    std::int32_t width) {
    const std::int32_t rows = frame_length / width;
    if (rows < 2) return 0;
    // Place k and place k + width are the same column of neighbouring rows.
    const auto pairs = static_cast<std::size_t>(rows - 1) * static_cast<std::size_t>(width);
    const auto step = static_cast<std::size_t>(width);
    std::int32_t score = 0;
    for (std::size_t place = 0; place < pairs; ++place) score += mask[place] & mask[place + step];
    return score;
}

}  // namespace spritegif

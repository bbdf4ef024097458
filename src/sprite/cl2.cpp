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
constexpr std::size_t fill_run_size = 2;        // control byte and the one index byte
constexpr std::uint32_t past_end_run_size = 2;  // control byte 0xFF and one index byte
// Candidate widths run from 5 up to the frame length - 6, so every candidate leaves two rows.
constexpr std::int32_t narrowest_candidate = 5;
constexpr std::int32_t widest_candidate_below_length = 6;
// 720,720, the frame length within the raster with the most divisors, has 240.
constexpr std::size_t most_divisors = 240;
constexpr std::uint32_t group_directory_fixed_size = 8;  // count and end word

// Width of every frame of the group being decoded, set by the group's frame 0.
std::int32_t cl2_width = 0;
// During a width inference, bit k % 64 of word k / 64 is 1 where raster place k lies in a drawn
// run, else 0. Scoring reads up to two words beyond the frame length.
std::array<std::uint64_t, opacity_mask_words(raster_size)> opacity_mask{};

// The baseline instruction set has no population count, and std::popcount is then a library
// call per word. The bits are counted a byte at a time instead (0 to 8 in each of the eight
// byte lanes), and the lanes of 28 words summed, before they could pass 255. 31 words would
// still fit, but 28 are a whole number of vector steps (two words with SSE2, four with AVX2),
// so no word of a full block is left to scalar code.
constexpr std::size_t words_per_lane_sum = 28;

std::uint64_t byte_lane_counts(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    return (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
}

std::int32_t sum_of_byte_lanes(std::uint64_t lanes) {
    const std::uint64_t lane_pairs = (lanes & 0x00FF00FF00FF00FF) + ((lanes >> 8) & 0x00FF00FF00FF00FF);
    return static_cast<std::int32_t>((lane_pairs * 0x0001000100010001) >> 48);
}

// Sets the bits of places first to end - 1.
void mark_drawn(std::span<std::uint64_t> mask, std::size_t first, std::size_t end) {
    if (first == end) return;
    const std::size_t first_word = first / mask_word_bits;
    const std::size_t last_word = (end - 1) / mask_word_bits;
    const std::uint64_t from_first = ~std::uint64_t{0} << (first % mask_word_bits);
    const std::uint64_t to_last = ~std::uint64_t{0} >> (mask_word_bits - 1 - (end - 1) % mask_word_bits);
    if (first_word == last_word) {
        mask[first_word] |= from_first & to_last;
        return;
    }
    mask[first_word] |= from_first;
    std::fill(mask.begin() + static_cast<std::ptrdiff_t>(first_word + 1),
              mask.begin() + static_cast<std::ptrdiff_t>(last_word), ~std::uint64_t{0});
    mask[last_word] |= to_last;
}

// The longest CL2 run in bytes, a literal run of 65 places, and the widest in places, a skip run
// of 127.
constexpr std::size_t longest_cl2_run_size = 1 + cl2_literal_base - cl2_first_literal;
constexpr std::size_t widest_cl2_run = cl2_last_skip;

// Takes runs of the frame while the longest run would lie whole in the run block before the end
// offset, and the raster and the segment list have room for the widest (and one store more), so
// that a run costs no test beyond its kind: what next_run, whole_run, append_run and put_places
// test for every run is settled here once for the stretch. CL2 runs are short, and those tests
// were much of their cost.
void take_cl2_runs_in_block(std::uint32_t end_offset, RunState& state) {
    if (state.fill < longest_cl2_run_size) return;
    // Every run takes at least one byte and one segment.
    const std::size_t stop = std::min({state.fill - longest_cl2_run_size + 1,
                                       state.cursor + static_cast<std::size_t>(end_offset - state.position),
                                       state.cursor + (segment_capacity - state.segment_count)});
    constexpr std::size_t last_roomy_place = raster_size - widest_cl2_run - run_store_size;
    std::size_t cursor = state.cursor;
    std::size_t place = state.write_position;
    std::size_t segments = state.segment_count;
    while (cursor < stop && place <= last_roomy_place) {
        const std::uint8_t* const run = run_block.data() + cursor;
        const std::uint8_t control = run[0];
        std::uint8_t* const places = frame_raster.data() + place;
        std::size_t length = 0;
        if (control <= cl2_last_skip) {
            length = control;
            segment_list[segments] = RunSegment{control, RunKind::skipped};
            store_places(places, length, std::uint8_t{0});
            cursor += 1;
        } else if (control < cl2_first_literal) {
            length = static_cast<std::size_t>(cl2_fill_base - control);
            segment_list[segments] = RunSegment{cl2_fill_base - control, RunKind::drawn};
            store_places(places, length, run[1]);
            cursor += fill_run_size;
        } else {
            length = static_cast<std::size_t>(cl2_literal_base - control);
            segment_list[segments] = RunSegment{cl2_literal_base - control, RunKind::drawn};
            store_places(places, length, run + 1);
            cursor += 1 + length;
        }
        ++segments;
        place += length;
    }
    state.position += static_cast<std::uint32_t>(cursor - state.cursor);
    state.cursor = cursor;
    state.write_position = place;
    state.segment_count = segments;
}

}  // namespace

// Where the loader picks a function's version for the processor (ifunc), the scoring comes in an
// AVX2 version too, which takes four mask words a step where the baseline's SSE2 takes two.
#if defined(__x86_64__) && defined(__linux__)
#define SPRITEGIF_SCORING_VERSIONS [[gnu::target_clones("avx2", "default")]]
#else
#define SPRITEGIF_SCORING_VERSIONS
#endif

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
    // The position is tested between runs only: a run is always decoded whole.
    RunState state = load_run_state();
    while (state.position < window.end_offset) {
        take_cl2_runs_in_block(window.end_offset, state);
        if (state.position >= window.end_offset) break;
        const std::uint8_t* const run = next_run(sprite_stream, window.end_offset, state);
        if (run == nullptr) {
            // Every run from here on is 0xFF 0xFF, a literal run of one place of index 0xFF; the
            // last one may cross the end offset.
            save_run_state(state);
            const std::uint32_t bytes_left = window.end_offset - stream_position;
            const std::uint32_t runs = bytes_left / past_end_run_size + bytes_left % past_end_run_size;
            const std::span<std::uint8_t> places = append_runs(runs, cl2_literal_base - past_end_byte, RunKind::drawn);
            std::fill(places.begin(), places.end(), past_end_byte);
            stream_position += past_end_run_size * runs;
            state = load_run_state();
            break;
        }
        const std::uint8_t control = run[0];
        if (control <= cl2_last_skip) {
            put_places(append_run(control, RunKind::skipped, state), std::uint8_t{0});
            take_run(1, state);
        } else if (control < cl2_first_literal) {
            const std::uint8_t index = whole_run(sprite_stream, window.end_offset, run, fill_run_size, state)[1];
            put_places(append_run(cl2_fill_base - control, RunKind::drawn, state), index);
            take_run(fill_run_size, state);
        } else {
            const int length = cl2_literal_base - control;
            const std::size_t run_size = static_cast<std::size_t>(1 + length);
            const std::uint8_t* const indices = whole_run(sprite_stream, window.end_offset, run, run_size, state) + 1;
            put_places(append_run(length, RunKind::drawn, state), indices);
            take_run(run_size, state);
        }
    }
    save_run_state(state);

    const std::int32_t length = frame_length();
    if (frame_index == 0) cl2_width = infer_width_from_overlap(length);
    return DecodedFrame{length, cl2_width, length / cl2_width};
}

std::int32_t infer_width_from_overlap(std::int32_t frame_length) {
    if (segment_count == 0) fatal("no segs\n");
    // The mask depends only on the segment list, so one build serves every candidate.
    const std::int32_t drawn_places = build_opacity_mask(opacity_mask, frame_length);
    // Divisors come in pairs d and frame_length / d with d at most the square root: one pass up to
    // the root finds them all, where trying every width would cost a division per place.
    std::array<std::int32_t, most_divisors> candidates{};
    std::size_t candidate_count = 0;
    const auto add_candidate = [&](std::int32_t width) {
        if (width >= narrowest_candidate && width <= frame_length - widest_candidate_below_length)
            candidates[candidate_count++] = width;
    };
    for (std::int32_t divisor = 1; divisor <= frame_length / divisor; ++divisor) {
        if (frame_length % divisor != 0) continue;
        add_candidate(divisor);
        if (frame_length / divisor != divisor) add_candidate(frame_length / divisor);
    }
    std::sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(candidate_count));

    std::int32_t best_width = 0;
    std::int32_t best_score = -1;
    for (const std::int32_t width : std::span{candidates}.first(candidate_count)) {
        // A score counts drawn places with a drawn place a row up, so it reaches neither the
        // places below the top row, frame_length - width, nor the drawn places. That bound only
        // falls as the widths grow: once it cannot beat the best score, no later width can (a
        // frame drawn all over is settled by its first candidate).
        if (std::min(frame_length - width, drawn_places) <= best_score) break;
        const std::int32_t score = score_vertical_overlap(opacity_mask, frame_length, width);
        if (score > best_score) {
            best_width = width;
            best_score = score;
        }
    }
    if (best_width == 0) fatal("no widths\n");
    return best_width;
}

std::int32_t build_opacity_mask(std::span<std::uint64_t> mask, std::int32_t frame_length) {
    std::fill_n(mask.begin(), opacity_mask_words(static_cast<std::size_t>(frame_length)), std::uint64_t{0});
    // Drawn runs that follow one another are marked as one stretch.
    std::size_t place = 0;
    std::size_t drawn_from = 0;
    std::size_t skipped_places = 0;
    for (std::int32_t k = 0; k < segment_count; ++k) {
        const RunSegment& segment = segment_list[static_cast<std::size_t>(k)];
        if (segment.kind != RunKind::drawn) {
            mark_drawn(mask, drawn_from, place);
            drawn_from = place + static_cast<std::size_t>(segment.length);
            skipped_places += static_cast<std::size_t>(segment.length);
        }
        place += static_cast<std::size_t>(segment.length);
    }
    // Repeats of the last segment lengthen its stretch; behind a skipped one the next drawn
    // stretch can only start after them.
    if (last_segment_repeats > 0) {
        const RunSegment& last = segment_list[static_cast<std::size_t>(segment_count) - 1];
        const std::size_t repeated = static_cast<std::size_t>(last_segment_repeats) * static_cast<std::size_t>(last.length);
        place += repeated;
        if (last.kind != RunKind::drawn) {
            drawn_from = place;
            skipped_places += repeated;
        }
    }
    mark_drawn(mask, drawn_from, place);
    return static_cast<std::int32_t>(place - skipped_places);
}

SPRITEGIF_SCORING_VERSIONS std::int32_t score_vertical_overlap(std::span<const std::uint64_t> mask,
                                                               std::int32_t frame_length, std::int32_t width) {
    const std::int32_t rows = frame_length / width;
    if (rows < 2) return 0;
    // Place k and place k + width are the same column of neighbouring rows: the mask is scored
    // against itself moved down by width places, 64 places a step.
    const auto pairs = static_cast<std::size_t>(rows - 1) * static_cast<std::size_t>(width);
    const std::size_t word_step = static_cast<std::size_t>(width) / mask_word_bits;
    const std::size_t bit_step = static_cast<std::size_t>(width) % mask_word_bits;
    // Shifted by one and then by 63 - bit_step, the word above is gone when bit_step is 0.
    const auto places_above = [&](std::size_t word) {
        return mask[word + word_step] >> bit_step | (mask[word + word_step + 1] << 1) << (mask_word_bits - 1 - bit_step);
    };
    const std::size_t whole_words = pairs / mask_word_bits;
    std::int32_t score = 0;
    for (std::size_t first = 0; first < whole_words; first += words_per_lane_sum) {
        const std::size_t end = std::min(whole_words, first + words_per_lane_sum);
        std::uint64_t lanes = 0;
        for (std::size_t word = first; word < end; ++word) lanes += byte_lane_counts(mask[word] & places_above(word));
        score += sum_of_byte_lanes(lanes);
    }
    // In the last word only the places before the pairs' end count: a width that does not
    // divide the frame length leaves a partial row above the last pair.
    if (const std::size_t rest = pairs % mask_word_bits; rest != 0) {
        const std::uint64_t in_pairs = ~std::uint64_t{0} >> (mask_word_bits - rest);
        score += sum_of_byte_lanes(byte_lane_counts(mask[whole_words] & places_above(whole_words) & in_pairs));
    }
    return score;
}

}  // namespace spritegif

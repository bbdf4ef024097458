#include "core/cl2.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/failure.hpp"
#include "core/format.hpp"
#include "core/run_rules.hpp"

namespace spritegif {

namespace {

constexpr std::uint32_t past_end_run_size = 2;  // control byte 0xFF and one index byte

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
constexpr std::size_t longest_cl2_run_size = 1 + cl2_full_literal;
constexpr std::size_t widest_cl2_run = cl2_full_skip;

// Takes runs of the frame while the longest run would lie whole in the run block before the end
// offset, and the raster and the segment list have room for the widest (and one store more), so
// that a run costs no test beyond its kind: what next_run, whole_run, append_run and put_places
// test for every run is settled here once for the stretch. CL2 runs are short, and those tests
// were much of their cost.
void take_cl2_runs_in_block(SpriteStream& stream, FrameBuffers& buffers, RunReader& reader, RunWriter& writer) {
    if (reader.fill < longest_cl2_run_size) return;
    // Every run takes at least one byte and one segment.
    const std::size_t stop = std::min({reader.fill - longest_cl2_run_size + 1,
                                       reader.cursor + static_cast<std::size_t>(reader.end_offset - reader.position),
                                       reader.cursor + (segment_capacity - writer.segment_count)});
    constexpr std::size_t last_roomy_place = raster_size - widest_cl2_run - run_store_size;
    const std::uint8_t* const block = stream.run_block.data();
    std::uint8_t* const raster = buffers.raster.data();
    RunSegment* const segment_list = buffers.segments.data();
    std::size_t cursor = reader.cursor;
    std::size_t place = writer.write_position;
    std::size_t segments = writer.segment_count;
    while (cursor < stop && place <= last_roomy_place) {
        const std::uint8_t* const run = block + cursor;
        const std::uint8_t control = run[0];
        std::uint8_t* const places = raster + place;
        std::size_t length = 0;
        if (is_cl2_skip(control)) {
            length = control;
            segment_list[segments] = RunSegment{control, RunKind::skipped};
            store_places(places, length, std::uint8_t{0});
            cursor += 1;
        } else if (is_cl2_fill(control)) {
            length = static_cast<std::size_t>(cl2_fill_length(control));
            segment_list[segments] = RunSegment{cl2_fill_length(control), RunKind::drawn};
            store_places(places, length, run[1]);
            cursor += cl2_fill_run_size;
        } else {
            length = static_cast<std::size_t>(cl2_literal_length(control));
            segment_list[segments] = RunSegment{cl2_literal_length(control), RunKind::drawn};
            store_places(places, length, run + 1);
            cursor += 1 + length;
        }
        ++segments;
        place += length;
    }
    reader.position += static_cast<std::uint32_t>(cursor - reader.cursor);
    reader.cursor = cursor;
    writer.write_position = place;
    writer.segment_count = segments;
}

}  // namespace

FrameWindow decode_cl2_runs(SpriteStream& stream, FrameBuffers& buffers, std::int32_t frame_index, std::uint32_t base_offset) {
    const FrameWindow window = open_frame_window(stream, buffers, base_offset, frame_index, frame_header_size);
    // The position is tested between runs only: a run is always decoded whole.
    RunReader reader = start_reading(window);
    RunWriter writer{0, 0};
    while (reader.position < window.end_offset) {
        take_cl2_runs_in_block(stream, buffers, reader, writer);
        if (reader.position >= window.end_offset) break;
        const std::uint8_t* const run = next_run(stream, reader);
        if (run == nullptr) {
            // Every run from here on is 0xFF 0xFF, a literal run of one place of index 0xFF; the
            // last one may cross the end offset.
            end_frame(buffers, writer);
            const std::uint32_t bytes_left = window.end_offset - reader.position;
            const std::uint32_t runs = bytes_left / past_end_run_size + bytes_left % past_end_run_size;
            const std::span<std::uint8_t> places =
                append_runs(buffers, runs, cl2_literal_length(past_end_byte), RunKind::drawn);
            std::fill(places.begin(), places.end(), past_end_byte);
            return window;
        }
        const std::uint8_t control = run[0];
        if (is_cl2_skip(control)) {
            put_places(buffers, append_run(buffers, writer, control, RunKind::skipped), std::uint8_t{0});
            take_run(reader, 1);
        } else if (is_cl2_fill(control)) {
            const std::uint8_t index = whole_run(stream, reader, run, cl2_fill_run_size)[1];
            put_places(buffers, append_run(buffers, writer, cl2_fill_length(control), RunKind::drawn), index);
            take_run(reader, cl2_fill_run_size);
        } else {
            const int length = cl2_literal_length(control);
            const std::size_t run_size = static_cast<std::size_t>(1 + length);
            const std::uint8_t* const indices = whole_run(stream, reader, run, run_size) + 1;
            put_places(buffers, append_run(buffers, writer, length, RunKind::drawn), indices);
            take_run(reader, run_size);
        }
    }
    end_frame(buffers, writer);
    return window;
}

// Where the loader picks a function's version for the processor (ifunc), the scoring comes in an
// AVX2 version too, which takes four mask words a step where the baseline's SSE2 takes two. A
// build for the tests may leave it out (SPRITEGIF_BASELINE_SCORING), so that the baseline's
// version is tested on a machine that would pick the other.
#if defined(__x86_64__) && defined(__linux__) && !defined(SPRITEGIF_BASELINE_SCORING)
#define SPRITEGIF_SCORING_VERSIONS [[gnu::target_clones("avx2", "default")]]
#else
#define SPRITEGIF_SCORING_VERSIONS
#endif

DecodedFrame decode_first_cl2_frame(SpriteStream& stream, FrameBuffers& buffers, std::uint32_t base_offset) {
    const FrameWindow window = decode_cl2_runs(stream, buffers, 0, base_offset);
    return decoded_frame(buffers, window, infer_width_from_overlap(buffers, buffers.frame_length()));
}

DecodedFrame decode_later_cl2_frame(SpriteStream& stream, FrameBuffers& buffers, std::int32_t frame_index,
                                    std::uint32_t base_offset, std::int32_t group_width) {
    const FrameWindow window = decode_cl2_runs(stream, buffers, frame_index, base_offset);
    return decoded_frame(buffers, window, group_width);
}

std::int32_t infer_width_from_overlap(FrameBuffers& buffers, std::int32_t frame_length) {
    if (buffers.segment_count == 0) throw DecodeFailure{DecodeError::no_segs};
    // The mask depends only on the segment list, so one build serves every candidate.
    const std::int32_t drawn_places = build_opacity_mask(buffers, buffers.opacity_mask, frame_length);
    const Cl2WidthCandidates candidates = cl2_width_candidates(frame_length);

    std::int32_t best_width = 0;
    std::int32_t best_score = -1;
    for (const std::int32_t width : candidates.all()) {
        // A score counts drawn places with a drawn place a row up, so it reaches neither the
        // places below the top row, frame_length - width, nor the drawn places. That bound only
        // falls as the widths grow: once it cannot beat the best score, no later width can (a
        // frame drawn all over is settled by its first candidate).
        if (std::min(frame_length - width, drawn_places) <= best_score) break;
        const std::int32_t score = score_vertical_overlap(buffers.opacity_mask, frame_length, width);
        if (overlap_lead(score, width, best_score, best_width) >= 0) {
            best_width = width;
            best_score = score;
        }
    }
    if (best_width == 0) throw DecodeFailure{DecodeError::no_widths};
    return best_width;
}

std::int32_t build_opacity_mask(const FrameBuffers& buffers, std::span<std::uint64_t> mask, std::int32_t frame_length) {
    const std::int32_t segment_count = buffers.segment_count;
    const std::array<RunSegment, segment_capacity>& segment_list = buffers.segments;
    const std::int32_t last_segment_repeats = buffers.last_segment_repeats;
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

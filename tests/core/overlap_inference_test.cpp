// The CL2 width inference in process: the opacity mask, the overlap scores and the choice of
// width. The test program builds this file a second time with the scoring's processor-specific
// versions left out (SPRITEGIF_BASELINE_SCORING), so that the baseline version is held to the
// same results on a machine whose loader would pick another.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cl2.hpp"
#include "core/sprite_stream.hpp"
#include "support/sprite_folder.hpp"

namespace {

// The segment list of a frame drawn as one row of places: '#' drawn, '.' skipped, a run of
// each kind one segment.
void set_segments(spritegif::FrameBuffers& buffers, std::string_view places) {
    buffers.segment_count = 0;
    buffers.last_segment_repeats = 0;
    for (std::size_t k = 0; k < places.size();) {
        std::size_t end = k;
        while (end < places.size() && places[end] == places[k]) ++end;
        buffers.segments[static_cast<std::size_t>(buffers.segment_count++)] =
            spritegif::RunSegment{static_cast<std::int32_t>(end - k), places[k] == '#' ? spritegif::RunKind::drawn : spritegif::RunKind::skipped};
        k = end;
    }
}

// The opacity mask of a frame drawn as one row of places: '#' drawn (1), '.' not (0), 64 places
// a word, with the words beyond that scoring reads.
std::vector<std::uint64_t> mask_of(std::string_view places) {
    std::vector<std::uint64_t> mask(spritegif::opacity_mask_words(places.size()));
    for (std::size_t k = 0; k < places.size(); ++k)
        if (places[k] == '#') mask[k / 64] |= std::uint64_t{1} << (k % 64);
    return mask;
}

// The overlap score counted place by place.
std::int32_t score_place_by_place(std::string_view places, std::size_t width) {
    std::int32_t score = 0;
    for (std::size_t k = 0; k + width < places.size() / width * width; ++k)
        score += places[k] == '#' && places[k + width] == '#';
    return score;
}

TEST(InferWidthFromOverlap, ColumnScoresSixZeroAndFour) {
    const auto buffers = spritegif::FrameBuffers::allocate();
    const std::string_view column_places = "..##....##....##....##..";
    set_segments(*buffers, column_places);
    EXPECT_EQ(spritegif::infer_width_from_overlap(*buffers, 24), 6);

    const std::vector<std::uint64_t> mask = mask_of(column_places);
    EXPECT_EQ(spritegif::score_vertical_overlap(mask, 24, 6), 6);
    EXPECT_EQ(spritegif::score_vertical_overlap(mask, 24, 8), 0);
    EXPECT_EQ(spritegif::score_vertical_overlap(mask, 24, 12), 4);
    EXPECT_EQ(spritegif::score_vertical_overlap(mask, 24, 24), 0);  // one row
}

TEST(InferWidthFromOverlap, EqualScoresGoToTheSmallerWidth) {
    const auto buffers = spritegif::FrameBuffers::allocate();
    const struct {
        const char* name;
        std::string_view places;
        std::int32_t width;
    } cases[] = {
        {"nothing stands on anything", "#.......................", 6},
        {"6 and 12 score 1, 8 scores 0", "##.....#....#...........", 6},
        {"8 and 12 score 1, 6 scores 0", "##......#....#..........", 8},
        {"12 alone scores 2", "##..........##..........", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_segments(*buffers, c.places);
        EXPECT_EQ(spritegif::infer_width_from_overlap(*buffers, static_cast<std::int32_t>(c.places.size())), c.width);
    }
}

// The mask holds 64 places a word: runs that cross words, widths below, at and above 64 and
// multiples of it, and frame lengths that end inside a word must give the mask and the scores
// that places counted one by one give; and frames drawn nearly or wholly all over, where the
// search stops early, the width that scoring every candidate gives.
TEST(InferWidthFromOverlap, WordWiseMaskAndScoresEqualPlaceByPlaceOnes) {
    const auto buffers = spritegif::FrameBuffers::allocate();
    std::uint32_t noise = 12345;
    const auto next_run = [&noise](std::uint32_t longest) {
        noise = noise * 1103515245u + 12345u;
        return longest == 0 ? 0 : 1 + (noise >> 16) % longest;
    };
    struct Runs {
        std::uint32_t longest_drawn;
        std::uint32_t longest_gap;
    };
    for (const std::size_t length : {130u, 720u, 1001u, 1536u, 4160u}) {
        for (const Runs runs : {Runs{3, 3}, Runs{70, 70}, Runs{200, 200}, Runs{200, 1}, Runs{70, 0}}) {
            SCOPED_TRACE("length " + std::to_string(length) + ", drawn runs up to " +
                         std::to_string(runs.longest_drawn) + ", gaps up to " + std::to_string(runs.longest_gap));
            std::string places;
            for (char kind = '#'; places.size() < length; kind = kind == '#' ? '.' : '#')
                places.append(next_run(kind == '#' ? runs.longest_drawn : runs.longest_gap), kind);
            places.resize(length);
            const std::vector<std::uint64_t> mask = mask_of(places);

            // Widths that do not divide the length leave a partial top row, which scores nothing.
            for (std::size_t width = 1; width <= 200; ++width)
                EXPECT_EQ(spritegif::score_vertical_overlap(mask, static_cast<std::int32_t>(length),
                                                            static_cast<std::int32_t>(width)),
                          score_place_by_place(places, width))
                    << "width " << width;
            std::size_t best_width = 0;
            std::int32_t best_score = -1;
            for (std::size_t width = 5; width + 6 <= length; ++width) {
                if (length % width != 0) continue;
                const std::int32_t expected = score_place_by_place(places, width);
                EXPECT_EQ(spritegif::score_vertical_overlap(mask, static_cast<std::int32_t>(length),
                                                            static_cast<std::int32_t>(width)),
                          expected)
                    << "width " << width;
                if (expected > best_score) {
                    best_width = width;
                    best_score = expected;
                }
            }
            set_segments(*buffers, places);
            std::vector<std::uint64_t> built(mask.size(), ~std::uint64_t{0});  // all set: the build must clear
            spritegif::build_opacity_mask(*buffers, built, static_cast<std::int32_t>(length));
            EXPECT_EQ(built, mask);
            EXPECT_EQ(spritegif::infer_width_from_overlap(*buffers, static_cast<std::int32_t>(length)),
                      static_cast<std::int32_t>(best_width));
        }
    }
}

TEST(InferWidthFromOverlap, NoSegmentsComesBeforeNoWidths) {
    const auto buffers = spritegif::FrameBuffers::allocate();
    buffers->segment_count = 0;
    buffers->last_segment_repeats = 0;
    const auto failure_at = [&](std::int32_t length) {
        return test_support::failure_line([&] { spritegif::infer_width_from_overlap(*buffers, length); });
    };
    EXPECT_EQ(failure_at(24), "no segs\n");
    EXPECT_EQ(failure_at(7), "no segs\n");
    set_segments(*buffers, "#######");
    EXPECT_EQ(failure_at(7), "no widths\n");
}

}  // namespace

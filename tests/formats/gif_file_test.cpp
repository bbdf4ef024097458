// The GIF building blocks byte for byte, and the frames a GIF cannot hold. These need no GIF
// reader and run on every platform; gif_readback_test.cpp has giflib and giftopnm judge the
// files.

#include "formats/gif_file.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "drawn_picture.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::GifStatus;
using test_support::Bytes;
using test_support::joined;

const Bytes palette = spritegif::distinct_palette();
std::span<const std::uint8_t, spritegif::palette_size> colour_table() {
    return std::span<const std::uint8_t, spritegif::palette_size>{palette.data(), spritegif::palette_size};
}

// The screen with the palette's first entries as its colour table, 2^(n + 1) of them for the
// flags 0xF0 | n (0xF7: all 256).
Bytes screen(std::uint8_t width, std::uint8_t height, std::uint8_t flags = 0xF7) {
    const auto entries = std::size_t{2} << (flags & 7);
    return joined({{'G', 'I', 'F', '8', '9', 'a', width, 0, height, 0, flags, 0, 0},
                   Bytes(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(3 * entries))});
}
const Bytes loop_for_ever = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
// Transparent index 0; disposal 0 and no delay, or disposal 2 (2 << 2 | 1) and 20 hundredths.
const Bytes still_control = {0x21, 0xF9, 4, 0x01, 0, 0, 0, 0};
const Bytes animation_control = {0x21, 0xF9, 4, 0x09, 20, 0, 0, 0};
// At 0,0, 1 x 1, no local colour table, not interlaced.
const Bytes one_pixel_image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0};
// Minimum code size 3; codes of 4 bits, lowest first: clear 8, pixel 5, end 9, in the two bytes
// of 8 | 5 << 4 | 9 << 8 = 0x0958; the terminator.
const Bytes index_5_data = {3, 2, 0x58, 0x09, 0};
// Minimum code size 2, codes of 3 bits: clear 4, pixel 0, end 5: 4 | 0 << 3 | 5 << 6 = 0x0144.
const Bytes index_0_data = {2, 2, 0x44, 0x01, 0};
// Minimum code size 8, codes of 9 bits: clear 256, pixel 200, end 257:
// 256 | 200 << 9 | 257 << 18 = 0x04059100.
const Bytes index_200_data = {8, 4, 0x00, 0x91, 0x05, 0x04, 0};
const Bytes trailer = {0x3B};

// A still GIF's colour table ends at the power of two past its highest index, and its minimum
// code size is the least that index allows (2 at least).
TEST(GifFile, StillGifOfOnePixelIsExactlyItsParts) {
    struct Case {
        std::uint8_t pixel;
        std::uint8_t screen_flags;
        Bytes data;
    };
    const Case cases[] = {
        {0, 0xF0, index_0_data},                                 // 2 entries, code size 2
        {3, 0xF1, {2, 2, 0x5C, 0x01, 0}},                        // 4 entries: 4 | 3 << 3 | 5 << 6
        {5, 0xF2, index_5_data},                                 // 8 entries, code size 3
        {128, 0xF7, {8, 4, 0x00, 0x01, 0x05, 0x04, 0}},          // 256 entries: 256 | 128 << 9 | 257 << 18
        {200, 0xF7, index_200_data},
    };
    spritegif::LzwEncoder encoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pixel));
        Bytes gif;
        ASSERT_EQ(spritegif::append_still_gif(gif, colour_table(), Bytes{c.pixel}, 1, 1, encoder), GifStatus::ok);

        EXPECT_EQ(gif, joined({screen(1, 1, c.screen_flags), still_control, one_pixel_image, c.data, trailer}));
    }
}

// An animation's table holds all 256 entries, written before its frames; each frame takes the
// minimum code size of its own highest index, whichever came before it on the same encoder.
TEST(GifFile, AnimationFramesTakeTheirOwnCodeSizes) {
    spritegif::LzwEncoder encoder;
    spritegif::GifAnimation animation(colour_table());
    for (const std::uint8_t pixel : Bytes{200, 0, 5}) ASSERT_EQ(animation.add_frame(Bytes{pixel}, 1, 1, encoder), GifStatus::ok);

    const auto frame = [](const Bytes& data) { return joined({animation_control, one_pixel_image, data}); };
    EXPECT_EQ(std::move(animation).finish(), joined({screen(1, 1), loop_for_ever, frame(index_200_data), frame(index_0_data),
                                                     frame(index_5_data), trailer}));
}

TEST(GifFile, AnimationLoopsAndGetsItsScreenAtTheEnd) {
    spritegif::LzwEncoder encoder;
    spritegif::GifAnimation animation(colour_table());
    ASSERT_EQ(animation.add_frame(Bytes{5}, 1, 1, encoder), GifStatus::ok);
    Bytes image;
    ASSERT_EQ(spritegif::append_image(image, Bytes{5}, 1, 1, encoder), GifStatus::ok);
    animation.add_image(image, 1, 1);
    EXPECT_EQ(animation.frame_count(), 2);

    const Bytes frame = joined({animation_control, one_pixel_image, index_5_data});
    EXPECT_EQ(std::move(animation).finish(), joined({screen(1, 1), loop_for_ever, frame, frame, trailer}));
}

// A refused frame appends nothing: not to a still GIF, not to an animation.
TEST(GifFile, FramesBeyondSixteenBitsOrWithoutRowsAreRefused) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        GifStatus status;
    };
    const Case cases[] = {
        {"widest", spritegif::gif_max_dimension, 1, GifStatus::ok},
        {"tallest", 1, spritegif::gif_max_dimension, GifStatus::ok},
        {"one too wide", spritegif::gif_max_dimension + 1, 1, GifStatus::frame_too_big},
        {"one too tall", 1, spritegif::gif_max_dimension + 1, GifStatus::frame_too_big},
        {"too wide and no rows", spritegif::gif_max_dimension + 1, 0, GifStatus::frame_too_big},
        {"no rows", 10, 0, GifStatus::frame_has_no_rows},
        {"no columns", 0, 10, GifStatus::frame_has_no_rows},
    };
    const Bytes raster(spritegif::gif_max_dimension, 7);
    spritegif::LzwEncoder encoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spritegif::check_gif_frame(c.width, c.height), c.status);
        Bytes gif;
        EXPECT_EQ(spritegif::append_still_gif(gif, colour_table(), raster, c.width, c.height, encoder), c.status);
        EXPECT_EQ(gif.empty(), c.status != GifStatus::ok);

        spritegif::GifAnimation animation(colour_table());
        EXPECT_EQ(animation.add_frame(raster, c.width, c.height, encoder), c.status);
        if (c.status != GifStatus::ok) {
            EXPECT_EQ(animation.frame_count(), 0);
            EXPECT_EQ(std::move(animation).finish(), joined({screen(0, 0), loop_for_ever, trailer}));
        }
    }
}

}  // namespace

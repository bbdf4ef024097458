// The GIFs of the writer, read back by giflib in process and by netpbm's giftopnm as a process:
// every index, size, colour table entry and extension field must come back as it was written.
// Row 0 of a raster is the bottom row, so a picture drawn top first comes back only when the
// rows went out in the right order.

#include "formats/gif_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drawn_picture.hpp"
#include "support/gif_reading.hpp"
#include "support/required_programs.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::GifStatus;
using spritegif::Picture;
using test_support::Bytes;
using test_support::GifContents;
using test_support::GifImage;

constexpr int no_disposal = 0;
constexpr int restore_background = 2;

const Bytes palette = spritegif::distinct_palette();
std::span<const std::uint8_t, spritegif::palette_size> colour_table() {
    return std::span<const std::uint8_t, spritegif::palette_size>{palette.data(), spritegif::palette_size};
}

std::uint32_t mix(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    return value ^ (value >> 16);
}

// The picture of the given size whose pixel at x, y (from the top) is index(x, y).
template <typename Index>
Picture picture_of(int width, int height, Index index) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.pixels.push_back(static_cast<std::uint8_t>(index(x, y)));
    return picture;
}

Picture noise(int width, int height, std::uint32_t seed = 0) {
    return picture_of(width, height, [&](int x, int y) { return mix(static_cast<std::uint32_t>(y * width + x) ^ seed); });
}

// The raster as the decoders leave it: the bottom row first.
Bytes raster_of(const Picture& picture) {
    Bytes raster;
    for (int y = picture.height; y-- > 0;) {
        const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
        raster.insert(raster.end(), row, row + picture.width);
    }
    return raster;
}

Bytes still_gif(const Picture& picture) {
    spritegif::LzwEncoder encoder;
    Bytes gif;
    EXPECT_EQ(spritegif::append_still_gif(gif, colour_table(), raster_of(picture), picture.width, picture.height, encoder),
              GifStatus::ok);
    return gif;
}

void expect_image(const GifImage& image, const Picture& picture, int disposal, int delay, int top = 0) {
    EXPECT_EQ(image.left, 0);
    EXPECT_EQ(image.top, top);
    EXPECT_EQ(image.width, picture.width);
    EXPECT_EQ(image.height, picture.height);
    EXPECT_FALSE(image.interlaced);
    EXPECT_FALSE(image.local_colour_table);
    EXPECT_TRUE(image.indices == picture.pixels) << "the indices differ";
    EXPECT_TRUE(image.graphic_control);
    EXPECT_EQ(image.transparent_index, 0);
    EXPECT_EQ(image.disposal, disposal);
    EXPECT_EQ(image.delay, delay);
    EXPECT_EQ(image.minimum_code_size, test_support::least_minimum_code_size(picture.pixels));
}

void expect_still_gif(const Bytes& gif, const Picture& picture) {
    const GifContents contents = test_support::read_gif(gif);
    EXPECT_EQ(contents.screen_width, picture.width);
    EXPECT_EQ(contents.screen_height, picture.height);
    EXPECT_EQ(contents.background_index, 0);
    EXPECT_EQ(contents.colour_table, test_support::still_colour_table(palette, picture.pixels));
    EXPECT_EQ(contents.loop_count, -1);
    ASSERT_EQ(contents.images.size(), 1u);
    expect_image(contents.images[0], picture, no_disposal, 0);
}

// Frames that meet the encoder's edges: a single string, strings as long as the frame, the
// table filled and cleared many times, rows of one pixel.
TEST(GifReadback, StillGifsComeBackIndexForIndex) {
    struct Case {
        const char* name;
        Picture picture;
    };
    const Case cases[] = {
        {"one pixel", picture_of(1, 1, [](int, int) { return 200; })},
        {"one row", picture_of(300, 1, [](int x, int) { return x % 7; })},
        {"one column", picture_of(1, 300, [](int, int y) { return y * 3; })},
        {"one index", picture_of(64, 64, [](int, int) { return 9; })},
        {"index 0 alone", picture_of(33, 17, [](int, int) { return 0; })},
        {"every index once", picture_of(16, 16, [](int x, int y) { return 16 * y + x; })},
        {"noise", noise(200, 150)},
        // Flat patches, gradients and noise over 640 x 480 fill the table dozens of times.
        {"long frame", picture_of(640, 480, [](int x, int y) {
             if ((x / 40 + y / 30) % 3 == 0) return static_cast<int>(mix(static_cast<std::uint32_t>(y * 640 + x)) & 0xFF);
             return (x / 40 + y / 30) % 3 == 1 ? (x + y) & 0xFF : 1 + y / 30;
         })},
        {"widest", noise(spritegif::gif_max_dimension, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_still_gif(still_gif(c.picture), c.picture);
    }
}

// A row of noise of every length up to two table fills: between them the frame ends at every
// code count, so at every code width and next to every change of width and clear.
TEST(GifReadback, NoiseOfEveryLengthUpToTwoTablesComesBack) {
    constexpr int longest = 8400;
    const Picture row = noise(longest, 1, 0x5EED);
    spritegif::LzwEncoder encoder;
    for (int length = 1; length <= longest; ++length) {
        Picture picture;
        picture.width = length;
        picture.height = 1;
        picture.pixels.assign(row.pixels.begin(), row.pixels.begin() + length);
        Bytes gif;
        ASSERT_EQ(spritegif::append_still_gif(gif, colour_table(), picture.pixels, length, 1, encoder), GifStatus::ok);
        const GifContents contents = test_support::read_gif(gif);
        ASSERT_EQ(contents.images.size(), 1u);
        ASSERT_TRUE(contents.images[0].indices == picture.pixels) << "length " << length;
    }
}

// The same noise at every smaller minimum code size (indices below 2^bits), every length up to
// a few hundred codes: the codes widen from bits + 1 to 10 bits or more on the way.
TEST(GifReadback, NoiseOfEverySmallerCodeSizeComesBack) {
    constexpr int longest = 1500;
    const Picture row = noise(longest, 1, 0xC0DE);
    spritegif::LzwEncoder encoder;
    for (int bits = 1; bits < 8; ++bits) {
        SCOPED_TRACE("indices below " + std::to_string(1 << bits));
        Bytes pixels;
        for (const std::uint8_t index : row.pixels) pixels.push_back(static_cast<std::uint8_t>(index & ((1 << bits) - 1)));
        for (int length = 1; length <= longest; ++length) {
            Picture picture;
            picture.width = length;
            picture.height = 1;
            picture.pixels.assign(pixels.begin(), pixels.begin() + length);
            Bytes gif;
            ASSERT_EQ(spritegif::append_still_gif(gif, colour_table(), picture.pixels, length, 1, encoder), GifStatus::ok);
            const GifContents contents = test_support::read_gif(gif);
            ASSERT_EQ(contents.images.size(), 1u);
            ASSERT_TRUE(contents.images[0].indices == picture.pixels) << "length " << length;
            ASSERT_EQ(contents.colour_table, test_support::still_colour_table(palette, picture.pixels)) << "length " << length;
        }
    }
}

// One encoder, frames of small and large code sizes in turn: the strings of a frame before, of
// another code size, must not stand for the single indices of the next.
TEST(GifReadback, FramesOfChangingCodeSizesOnOneEncoderComeBack) {
    const Picture stripes = picture_of(60, 20, [](int x, int y) { return (x / 3 + y) % 2; });
    const Picture rich = picture_of(60, 20, [](int x, int y) { return x % 5 == 0 ? 200 : (x / 3 + y) % 2; });
    const Picture middle = picture_of(60, 20, [](int x, int y) { return x % 7 == 0 ? 6 : (x / 3 + y) % 2; });
    const Picture* frames[] = {&stripes, &rich, &stripes, &middle, &rich, &stripes};
    spritegif::LzwEncoder encoder;
    spritegif::GifAnimation animation(colour_table(), {spritegif::FrameAnchor::top, 5});
    for (const Picture* frame : frames)
        ASSERT_EQ(animation.add_frame(raster_of(*frame), frame->width, frame->height, encoder), GifStatus::ok);

    const GifContents contents = test_support::read_gif(std::move(animation).finish());
    EXPECT_EQ(contents.colour_table, palette);
    ASSERT_EQ(contents.images.size(), std::size(frames));
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        expect_image(contents.images[i], *frames[i], restore_background, 5);
    }
}

const Picture small_frame = noise(5, 3, 1);
const Picture wide_frame = picture_of(8, 2, [](int x, int y) { return x * y; });
const Picture tall_frame = noise(4, 7, 2);

// Three frames of differing sizes, the middle one encoded apart as a worker thread would.
Bytes three_frame_animation(spritegif::AnimationOptions options) {
    spritegif::LzwEncoder encoder;
    spritegif::LzwEncoder worker_encoder;
    spritegif::GifAnimation animation(colour_table(), options);
    EXPECT_EQ(animation.add_frame(raster_of(small_frame), small_frame.width, small_frame.height, encoder), GifStatus::ok);
    Bytes image;
    EXPECT_EQ(spritegif::append_image(image, raster_of(wide_frame), wide_frame.width, wide_frame.height, worker_encoder),
              GifStatus::ok);
    animation.add_image(image, wide_frame.width, wide_frame.height);
    EXPECT_EQ(animation.add_frame(raster_of(tall_frame), tall_frame.width, tall_frame.height, encoder), GifStatus::ok);
    return std::move(animation).finish();
}

// Frames stand on the screen's bottom edge (the tallest, 7 rows, fills it) or hang from its top.
TEST(GifReadback, AnimationLoopsForEverOnAScreenAsBigAsItsFrames) {
    struct Case {
        const char* name;
        spritegif::AnimationOptions options;
        int tops[3];
    };
    const Case cases[] = {
        {"bottom", {}, {4, 5, 0}},
        {"top, a delay of 7", {spritegif::FrameAnchor::top, 7}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GifContents contents = test_support::read_gif(three_frame_animation(c.options));

        EXPECT_EQ(contents.screen_width, 8);
        EXPECT_EQ(contents.screen_height, 7);
        EXPECT_EQ(contents.background_index, 0);
        EXPECT_EQ(contents.colour_table, palette);
        EXPECT_EQ(contents.loop_count, 0);
        ASSERT_EQ(contents.images.size(), 3u);
        const Picture* frames[] = {&small_frame, &wide_frame, &tall_frame};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            expect_image(contents.images[i], *frames[i], restore_background, c.options.delay, c.tops[i]);
        }
    }
}

// giftopnm -image=all writes each image as a PPM of its own size, in the colour table's colours.
class GifReadbackThroughNetpbm : public testing::Test {
protected:
    void SetUp() override {
        test_support::require_programs(test_support::netpbm_available(), "ppmtogif or giftopnm");
    }

    Bytes decoded(const Bytes& gif) const {
        test_support::write_file(dir / "written.gif", gif);
        return test_support::decode_gif_images(dir / "written.gif");
    }
    static Bytes ppm(const Picture& picture) {
        return test_support::ppm_of(picture.width, picture.height, picture.pixels, palette);
    }

    test_support::ScratchDirectory dir;
};

TEST_F(GifReadbackThroughNetpbm, StillGifsGiveTheirPalettesColours) {
    for (const Picture& picture : {noise(640, 480, 3), picture_of(16, 16, [](int x, int y) { return 16 * y + x; })}) {
        SCOPED_TRACE(std::to_string(picture.width) + "x" + std::to_string(picture.height));
        EXPECT_TRUE(decoded(still_gif(picture)) == ppm(picture)) << "the colours differ";
    }
}

TEST_F(GifReadbackThroughNetpbm, AnimationGivesEveryFrameInOrder) {
    EXPECT_TRUE(decoded(three_frame_animation({})) == test_support::joined({ppm(small_frame), ppm(wide_frame), ppm(tall_frame)}))
        << "the frames differ";
}

}  // namespace

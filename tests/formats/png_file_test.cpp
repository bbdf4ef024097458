// The PNG format's files read back: libspng decodes every PNG to the frame's indices, the
// palette and index 0 transparent; a strict reading of our own checks every chunk, CRC and
// sequence number of the APNGs and inflates each frame; Pillow shows each APNG frame where it
// stands.

#include "formats/png_file.hpp"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "formats/png_format.hpp"
#include "support/png_reading.hpp"
#include "support/process.hpp"
#include "support/required_programs.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::FrameAnchor;
using test_support::decode_with_spng;
using test_support::read_strictly;
using test_support::SpngImage;
using test_support::StrictFrame;
using test_support::StrictPng;
using spritegif::Picture;
using test_support::Bytes;

// Lives for the whole test run, so the spans colours() gives out stay valid; expect_spng_reads
// also compares the decoded palette with it whole.
const Bytes palette = spritegif::distinct_palette();
std::span<const std::uint8_t, spritegif::palette_size> colours() {
    return std::span<const std::uint8_t, spritegif::palette_size>{palette.data(), spritegif::palette_size};
}

// A picture of the given size whose indices run 1, 2, ... 255, 1, ... row by row.
Picture counting_picture(std::int32_t width, std::int32_t height) {
    // Index 0 is left out because it is the transparent one: pixel 254 gets 255 and pixel 255
    // starts again at 1, so no pixel here is transparent.
    Picture picture = spritegif::transparent_picture(width, height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(1 + i % 255);
    return picture;
}

// The picture on a canvas of index 0, its top-left corner at left, top.
Picture on_canvas(const Picture& picture, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    // Nothing is clipped, so the picture must fit at its place. On a canvas 5 wide with left 0 and
    // top 1, pixel (1, 0) lands at (1 + 0) * 5 + 0 + 1 = 6.
    Picture canvas = spritegif::transparent_picture(width, height);
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x)
            canvas.pixels[static_cast<std::size_t>((top + y) * width + left + x)] = picture.at(x, y);
    return canvas;
}

// The alpha list has one entry, 0, for index 0; PNG takes palette entries beyond the end of tRNS
// as opaque, so this one byte makes index 0 alone transparent.
void expect_spng_reads(const Bytes& png, const Picture& picture) {
    const SpngImage image = decode_with_spng(png);
    EXPECT_EQ(image.width, static_cast<std::uint32_t>(picture.width));
    EXPECT_EQ(image.height, static_cast<std::uint32_t>(picture.height));
    EXPECT_EQ(image.indices, picture.pixels);
    EXPECT_EQ(image.palette, palette);
    EXPECT_EQ(image.alpha, Bytes{0});
}

// The view borrows the raster, which must belong to this picture and outlive the view; only the
// size is taken from the picture.
spritegif::FrameView view_of(const Bytes& raster, const Picture& picture) {
    return spritegif::FrameView{raster, picture.width, picture.height};
}

// The APNG of the pictures, made as the routes make it: each frame encoded on its own, then
// added in order.
Bytes animation_of(const std::vector<Picture>& pictures, spritegif::AnimationOptions options) {
    const spritegif::PngFormat format{options};
    const auto encoder = format.new_frame_encoder(colours());
    // Declared before the animation that writes to it, so it is destroyed after it.
    spritegif::MemorySink sink;
    const auto animation = format.new_animation(colours(), sink);
    for (const Picture& picture : pictures) {
        // The raster lasts for one pass of the loop, so the frame is encoded and added before it
        // goes.
        const Bytes raster = test_support::raster_of(picture);
        animation->add_frame(encoder->encode_animation_frame(view_of(raster, picture)));
    }
    // The file is complete only after finish(), so the sink is read after it.
    animation->finish();
    return sink.bytes();
}

struct Placed {
    std::int32_t left;
    std::int32_t top;
};

// Where each picture stands on the canvas of the widest and the tallest.
std::vector<Placed> places_of(const std::vector<Picture>& pictures, FrameAnchor anchor, std::int32_t canvas_height) {
    // Frames keep to the left edge and only the top varies. Anchored at the bottom of a canvas 4
    // high, a picture 2 high gets top 4 - 2 = 2 and one 4 high gets top 0; anchored at the top,
    // both get 0.
    std::vector<Placed> places;
    for (const Picture& picture : pictures)
        places.push_back({0, anchor == FrameAnchor::bottom ? canvas_height - picture.height : 0});
    return places;
}

// The canvas size is written out by hand for each case rather than worked out from the pictures,
// so the tests have a value of their own to hold the file against.
struct AnimationCase {
    const char* name;
    std::vector<Picture> pictures;
    spritegif::AnimationOptions options;
    std::int32_t canvas_width;
    std::int32_t canvas_height;
};

// Frames of mixed sizes, the first neither the widest nor the tallest, and frames of one size,
// whose first fills the canvas as it is.
std::vector<AnimationCase> animation_cases() {
    // Sizes are 2 by 2, 5 by 3 and 1 by 4: the canvas of 5 by 4 takes its width from one picture
    // and its height from another, so no picture fills it.
    const Picture small = spritegif::draw({"ab", "cd"}, "");
    const Picture wide = counting_picture(5, 3);
    const Picture tall = spritegif::draw({"#", "e", "f", "g"}, "#");
    const Picture gem = spritegif::gem_picture();
    return {
        {"mixed sizes on the bottom", {small, wide, tall}, {FrameAnchor::bottom, 20}, 5, 4},
        {"mixed sizes at the top", {small, wide, tall}, {FrameAnchor::top, 20}, 5, 4},
        {"one size, a delay of 7", {gem, gem, spritegif::transparent_picture(9, 7)}, {FrameAnchor::bottom, 7}, 9, 7},
        {"the first the tallest", {tall, wide}, {FrameAnchor::bottom, 20}, 5, 4},
    };
}

TEST(PngFile, StillPngsDecodeToTheirIndicesAndPalette) {
    struct Case {
        const char* name;
        Picture picture;
    };
    // The sizes go for the edges: 256 by 3 has 768 pixels and so runs through the indices 1 to 255
    // more than three times, and 70000 columns exceed the 65535 that a GIF's 16-bit width can
    // hold.
    const Case cases[] = {
        {"one pixel", spritegif::draw({"#"})},
        {"a gem", spritegif::gem_picture()},
        {"every index", counting_picture(256, 3)},
        {"all transparent", spritegif::transparent_picture(4, 2)},
        {"wider than a GIF holds", counting_picture(70000, 2)},
        {"one column", counting_picture(1, 600)},
    };
    const spritegif::PngFormat format;
    // One encoder serves all the cases, so a picture must come out right whatever size was encoded
    // before it.
    const auto encoder = format.new_frame_encoder(colours());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes raster = test_support::raster_of(c.picture);
        const spritegif::EncodedImage image = encoder->encode_still(view_of(raster, c.picture));
        EXPECT_EQ(image.width, c.picture.width);
        EXPECT_EQ(image.height, c.picture.height);
        expect_spng_reads(image.bytes, c.picture);
        StrictPng strict;
        ASSERT_NO_THROW(strict = read_strictly(image.bytes));
        // PNG wants tRNS after PLTE and both before IDAT. The exact list also shows that a still
        // carries no animation chunks and that its data stay in a single IDAT, even at 70000 by 2.
        EXPECT_EQ(strict.chunk_types, (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
        ASSERT_EQ(strict.frames.size(), 1u);
        EXPECT_EQ(strict.frames[0].indices, c.picture.pixels);
    }
}

TEST(PngAnimation, FramesStandOnTheCanvasAsAnchored) {
    for (const AnimationCase& c : animation_cases()) {
        SCOPED_TRACE(c.name);
        const Bytes apng = animation_of(c.pictures, c.options);
        StrictPng strict;
        ASSERT_NO_THROW(strict = read_strictly(apng));
        EXPECT_EQ(strict.width, static_cast<std::uint32_t>(c.canvas_width));
        EXPECT_EQ(strict.height, static_cast<std::uint32_t>(c.canvas_height));
        // In acTL, 0 plays means that the animation loops without end.
        EXPECT_EQ(strict.plays, 0u);
        // An fcTL ahead of IDAT makes the still image the first frame of the animation as well.
        // Later frames add one fcTL and one fdAT, so three pictures give 6 + 2 * 2 + 1 = 11
        // chunks.
        std::vector<std::string> order = {"IHDR", "acTL", "PLTE", "tRNS", "fcTL", "IDAT"};
        for (std::size_t k = 1; k < c.pictures.size(); ++k) order.insert(order.end(), {"fcTL", "fdAT"});
        order.push_back("IEND");
        EXPECT_EQ(strict.chunk_types, order);
        ASSERT_EQ(strict.frames.size(), c.pictures.size());

        const std::vector<Placed> places = places_of(c.pictures, c.options.anchor, c.canvas_height);
        for (std::size_t k = 0; k < c.pictures.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const StrictFrame& frame = strict.frames[k];
            const Picture& picture = c.pictures[k];
            // The delay option counts hundredths of a second: 20 over 100 is a fifth of a second,
            // 7 over 100 is 70 milliseconds.
            EXPECT_EQ(frame.delay_numerator, c.options.delay);
            EXPECT_EQ(frame.delay_denominator, 100);
            // Dispose 1 clears the frame's area to transparent before the next one, and blend 0
            // overwrites instead of compositing, so nothing of an earlier frame shows through
            // index 0.
            EXPECT_EQ(frame.dispose, 1);
            EXPECT_EQ(frame.blend, 0);
            // APNG requires a first frame held in IDAT to cover the whole canvas, so it is padded
            // with index 0. The 2 by 2 picture on the bottom of 5 by 4 becomes 20 indices, its
            // first pixel at 2 * 5 = 10. Later frames keep their own size and carry an offset.
            if (k == 0) {
                EXPECT_EQ(frame.indices, on_canvas(picture, places[k].left, places[k].top, c.canvas_width, c.canvas_height).pixels);
                continue;
            }
            EXPECT_EQ(frame.width, static_cast<std::uint32_t>(picture.width));
            EXPECT_EQ(frame.height, static_cast<std::uint32_t>(picture.height));
            EXPECT_EQ(frame.left, static_cast<std::uint32_t>(places[k].left));
            EXPECT_EQ(frame.top, static_cast<std::uint32_t>(places[k].top));
            EXPECT_EQ(frame.indices, picture.pixels);
        }
        // A reader that knows no APNG shows the first frame on the canvas.
        expect_spng_reads(apng, on_canvas(c.pictures[0], places[0].left, places[0].top, c.canvas_width, c.canvas_height));
    }
}

TEST(PngAnimation, OneFrameIsAStillPngAndNoFramesNothing) {
    const Picture gem = spritegif::gem_picture();
    const Bytes raster = test_support::raster_of(gem);
    const spritegif::PngFormat format{{FrameAnchor::bottom, 7}};
    const auto encoder = format.new_frame_encoder(colours());
    // The bytes are equal although the options set a delay of 7: a single frame leaves no trace of
    // them in the file.
    EXPECT_EQ(animation_of({gem}, {FrameAnchor::bottom, 7}), encoder->encode_still(view_of(raster, gem)).bytes);
    // finish() is still called with no frames added, and must write nothing to the sink.
    EXPECT_TRUE(animation_of({}, {}).empty());
}

TEST(PngFormat, FramesWithoutRowsAreRefusedAndWideOnesTaken) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        spritegif::FrameRefusal refusal;
    };
    // PNG stores its sizes in 32 bits, so 70000 passes in either direction. A frame without
    // columns gets the same refusal as one without rows.
    const Case cases[] = {
        {"one pixel", 1, 1, spritegif::FrameRefusal::none},
        {"wider than a GIF holds", 70000, 1, spritegif::FrameRefusal::none},
        {"taller than a GIF holds", 1, 70000, spritegif::FrameRefusal::none},
        {"no rows", 10, 0, spritegif::FrameRefusal::has_no_rows},
        {"no columns", 0, 10, spritegif::FrameRefusal::has_no_rows},
    };
    const spritegif::PngFormat format;
    EXPECT_EQ(format.extension(), ".png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format.check_frame(c.width, c.height), c.refusal);
    }
}

// Each frame as Pillow shows it: the canvas, cleared where the frame before stood, with this
// frame at its place; for frames that all dispose to the background, the frame on a canvas of 0.
class PngPillow : public ::testing::Test {
protected:
    // Runs before the test body, so Pillow is asked for before any file is written for it.
    void SetUp() override {
        test_support::require_programs(test_support::pillow_available(), "Pillow (python3-pil) for " PILLOW_PYTHON);
    }
};

TEST_F(PngPillow, ReadsEachFrameWhereItStands) {
    for (const AnimationCase& c : animation_cases()) {
        SCOPED_TRACE(c.name);
        const test_support::ScratchDirectory dir;
        test_support::write_file(dir / "animation.png", animation_of(c.pictures, c.options));
        // Declared outside the assertion because the macro wraps its statement in a block of its
        // own.
        std::vector<test_support::PillowFrame> frames;
        ASSERT_NO_THROW(frames = test_support::pillow_frames(dir / "animation.png"));
        ASSERT_EQ(frames.size(), c.pictures.size());
        const std::vector<Placed> places = places_of(c.pictures, c.options.anchor, c.canvas_height);
        for (std::size_t k = 0; k < c.pictures.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            EXPECT_EQ(frames[k].width, c.canvas_width);
            EXPECT_EQ(frames[k].height, c.canvas_height);
            // Mode P is Pillow's palette mode, in which pixels are indices, so they can be
            // compared with the picture directly rather than through colours.
            EXPECT_EQ(frames[k].mode, "P");
            // Unlike in the strict reading, later frames are also compared as a whole canvas. The
            // picture of 5 by 3 on the bottom of 5 by 4 has top 1, so its row 0 must be all index
            // 0, with nothing left of the frame before.
            EXPECT_EQ(frames[k].indices,
                      on_canvas(c.pictures[k], places[k].left, places[k].top, c.canvas_width, c.canvas_height).pixels);
        }
    }
}

}  // namespace

// GIF behind the format seam: the still image and the animation that the in-process routes
// write, byte for byte the GIF writer's own files.

#include "formats/gif_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "formats/gif_file.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::FrameView;
using test_support::Bytes;

// A constant of the whole test run, so spans taken from it stay valid in the encoders and
// animations below.
const Bytes palette = spritegif::distinct_palette();
std::span<const std::uint8_t, spritegif::palette_size> colour_table() {
    // The span's extent is fixed at compile time, so palette has to hold at least palette_size
    // bytes.
    return std::span<const std::uint8_t, spritegif::palette_size>{palette.data(), spritegif::palette_size};
}

// Owns its indices, stored row by row, width times height of them; view() only borrows the raster,
// so the Frame must outlive the view.
struct Frame {
    Bytes raster;
    std::int32_t width;
    std::int32_t height;
    FrameView view() const { return {raster, width, height}; }
};
// In the order small, wide, tall, the largest width (6) and the largest height (3) come from
// different frames, and neither from the first.
const Frame small{{1, 2, 3, 4}, 2, 2};
const Frame wide{{5, 0, 0, 5, 6, 6}, 6, 1};
const Frame tall{{7, 7, 0}, 1, 3};

TEST(GifFormat, StillImageIsTheStillGif) {
    const spritegif::GifFormat gif;
    spritegif::LzwEncoder encoder;
    Bytes expected;
    ASSERT_EQ(spritegif::append_still_gif(expected, colour_table(), wide.raster, wide.width, wide.height, encoder),
              spritegif::GifStatus::ok);
    // The frame encoder is a temporary that ends with this statement, so the image is checked
    // after its encoder is gone.
    const spritegif::EncodedImage image = gif.new_frame_encoder(colour_table())->encode_still(wide.view());
    EXPECT_EQ(image.bytes, expected);
    EXPECT_EQ(image.width, wide.width);
    EXPECT_EQ(image.height, wide.height);
}

// No frames write nothing, one frame its still GIF, more the animated GIF of GifAnimation,
// its screen set at the end.
TEST(GifFormat, AnimationOfNoneOneOrMoreFrames) {
    struct Case {
        const char* name;
        std::vector<const Frame*> frames;
    };
    const Case cases[] = {
        {"none", {}},
        {"one", {&tall}},
        {"three", {&small, &wide, &tall}},
    };
    const spritegif::GifFormat gif;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spritegif::LzwEncoder encoder;
        Bytes expected;
        // With no frames neither branch runs and expected stays empty, which is what the sink must
        // then hold.
        if (c.frames.size() == 1) {
            const Frame& only = *c.frames.front();
            ASSERT_EQ(spritegif::append_still_gif(expected, colour_table(), only.raster, only.width, only.height, encoder),
                      spritegif::GifStatus::ok);
        } else if (c.frames.size() > 1) {
            spritegif::GifAnimation animation(colour_table());
            for (const Frame* frame : c.frames)
                ASSERT_EQ(animation.add_frame(frame->raster, frame->width, frame->height, encoder), spritegif::GifStatus::ok);
            // finish() is called on an rvalue: it uses the animation up, and its result is the
            // whole file.
            expected = std::move(animation).finish();
        }

        spritegif::MemorySink sink;
        const auto frame_encoder = gif.new_frame_encoder(colour_table());
        const auto animation = gif.new_animation(colour_table(), sink);
        // Frames are encoded apart from the animation and handed over in playing order; the sink
        // is compared only after finish().
        for (const Frame* frame : c.frames) animation->add_frame(frame_encoder->encode_animation_frame(frame->view()));
        animation->finish();
        EXPECT_EQ(animation->frame_count(), static_cast<std::int32_t>(c.frames.size()));
        EXPECT_EQ(sink.bytes(), expected);
    }
}

TEST(GifFormat, RefusesWhatNoGifHolds) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
        spritegif::FrameRefusal refusal;
    };
    // The limit is tested from both sides: the largest width and height together pass, while one
    // more in either direction alone is refused.
    const Case cases[] = {
        {spritegif::gif_max_dimension, spritegif::gif_max_dimension, spritegif::FrameRefusal::none},
        {spritegif::gif_max_dimension + 1, 1, spritegif::FrameRefusal::too_big},
        {1, spritegif::gif_max_dimension + 1, spritegif::FrameRefusal::too_big},
        {4, 0, spritegif::FrameRefusal::has_no_rows},
    };
    const spritegif::GifFormat gif;
    EXPECT_EQ(gif.name(), "GIF");
    EXPECT_EQ(gif.extension(), ".gif");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(gif.check_frame(c.width, c.height), c.refusal);
    }
}

}  // namespace

/*
 * Turns frames of palette indices into GIF bytes through two classes that meet in EncodedImage.
 * The frame encoder compresses a raster into a whole still GIF or a bare image block and touches
 * no sink. The animation writer takes the bare blocks in display order and writes nothing until a
 * second frame or finish comes. Sizes and tops known only at the end are then overwritten in the
 * sink, so finish must follow the last frame.
 */
#include "formats/gif_format.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "formats/gif_file.hpp"
#include "formats/gif_lzw.hpp"

namespace spritegif {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The string table in encoder_ changes with each frame, so two threads must not share an object.
class GifFrameEncoder final : public FrameEncoder {
public:
    explicit GifFrameEncoder(std::span<const std::uint8_t, palette_size> palette) {
        std::copy(palette.begin(), palette.end(), palette_.begin());
    }

    using FrameEncoder::encode_animation_frame;
    using FrameEncoder::encode_still;

    void encode_still(const FrameView& frame, EncodedImage& into) override {
        start(frame, into);
        // The status is dropped: a refused frame shows only as empty bytes with its width and
        // height set. check_frame tells the refusal beforehand.
        static_cast<void>(append_still_gif(into.bytes, palette_, frame.raster, frame.width, frame.height, encoder_));
    }

    void encode_animation_frame(const FrameView& frame, EncodedImage& into) override {
        start(frame, into);
        static_cast<void>(append_image(into.bytes, frame.raster, frame.width, frame.height, encoder_));
    }

private:
    static void start(const FrameView& frame, EncodedImage& into) {
        into.bytes.clear();
        into.width = frame.width;
        into.height = frame.height;
    }

    Palette palette_{};
    LzwEncoder encoder_;
};

// The first frame waits for a second: alone, it is a still GIF, which has neither the loop
// extension nor a delay. From the second frame on, each goes out as it comes. A frame anchored
// at the bottom learns its top only when the screen's height is known, at the end: it goes out
// at the top, and its top is written again then.
class GifAnimationWriter final : public AnimationWriter {
public:
    GifAnimationWriter(std::span<const std::uint8_t, palette_size> palette, AnimationOptions options, ByteSink& out)
        : options_(options), out_(out) {
        std::copy(palette.begin(), palette.end(), palette_.begin());
    }

    void add_frame(const EncodedImage& frame) override {
        ++frame_count_;
        // The casts rely on sizes that check_frame took: 65536 would wrap to 0. Frames of 10 x 20
        // and 30 x 5 make a screen of 30 x 20.
        screen_width_ = std::max(screen_width_, static_cast<std::uint16_t>(frame.width));
        screen_height_ = std::max(screen_height_, static_cast<std::uint16_t>(frame.height));
        if (frame_count_ == 1) {
            // Copied, as the frame has to outlast this call until the next add_frame or finish.
            first_ = frame;
            return;
        }
        // Holds at the second frame alone: the reset below keeps the header from going out again.
        if (first_) {
            Bytes start;
            // The screen's size is set at the end.
            append_gif_header(start, 0, 0, palette_);
            append_loop_extension(start);
            out_.append(start);
            append_frame(*first_);
            first_.reset();
        }
        append_frame(frame);
    }

    std::int32_t frame_count() const override { return frame_count_; }

    void finish() override {
        Bytes part;
        if (first_) {
            append_still_gif_of_image(part, palette_, first_->bytes, first_->width, first_->height);
            first_.reset();
            out_.append(part);
            return;
        }
        if (frame_count_ == 0) return;
        append_trailer(part);
        out_.append(part);
        out_.overwrite(gif_screen_size_offset, gif_screen_size(screen_width_, screen_height_));
        if (options_.anchor != FrameAnchor::bottom) return;
        for (const PlacedImage& image : images_) {
            // No height exceeds screen_height_, so the difference cannot go negative: on a screen
            // 40 high, a frame 24 high gets top 16. A frame of full height keeps the top 0 it went
            // out with.
            if (image.height == screen_height_) continue;
            out_.overwrite(image.top_offset, gif_image_top(static_cast<std::uint16_t>(screen_height_ - image.height)));
        }
    }

private:
    void append_frame(const EncodedImage& frame) {
        Bytes control;
        append_graphic_control(control, GifDisposal::restore_background, options_.delay);
        out_.append(control);
        // With the control already in the sink, its size is where the image descriptor will start;
        // this must come before the frame's bytes are appended.
        if (options_.anchor == FrameAnchor::bottom)
            images_.push_back({out_.size() + gif_image_top_offset, static_cast<std::uint16_t>(frame.height)});
        out_.append(frame.bytes);
    }

    // Where a frame's top is in the sink, and its height.
    struct PlacedImage {
        std::uint64_t top_offset;
        std::uint16_t height;
    };

    Palette palette_{};
    AnimationOptions options_;
    std::vector<PlacedImage> images_;
    // The sink must outlive the writer, and the GIF must start at its offset 0, as the screen's
    // size is overwritten at a fixed offset.
    ByteSink& out_;
    std::optional<EncodedImage> first_;
    std::int32_t frame_count_ = 0;
    std::uint16_t screen_width_ = 0;
    std::uint16_t screen_height_ = 0;
};

}  // namespace

FrameRefusal GifFormat::check_frame(std::int32_t width, std::int32_t height) const {
    switch (check_gif_frame(width, height)) {
    case GifStatus::frame_too_big:
        return FrameRefusal::too_big;
    case GifStatus::frame_has_no_rows:
        return FrameRefusal::has_no_rows;
    default:
        return FrameRefusal::none;
    }
}

std::unique_ptr<FrameEncoder> GifFormat::new_frame_encoder(std::span<const std::uint8_t, palette_size> palette) const {
    return std::make_unique<GifFrameEncoder>(palette);
}

std::unique_ptr<AnimationWriter> GifFormat::new_animation(std::span<const std::uint8_t, palette_size> palette,
                                                          ByteSink& out) const {
    return std::make_unique<GifAnimationWriter>(palette, options_, out);
}

}  // namespace spritegif

/*
 * Adapts the PNG compressor and file builder to the interfaces through which frames are encoded
 * and animations put together. A frame encoder turns a raster into either a whole still file or
 * bare compressed image data. The animation writer takes such bare data with its size, collects
 * it, and passes bytes to the sink only in finish. Encoder and writer share no state, so both must
 * be given the same palette for an animation to show the right colours.
 */
#include "formats/png_format.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace spritegif {

namespace {

class PngFrameEncoder final : public FrameEncoder {
public:
    // The palette is copied, so the span need not outlive the encoder.
    explicit PngFrameEncoder(std::span<const std::uint8_t, palette_size> palette) {
        std::copy(palette.begin(), palette.end(), palette_.begin());
    }

    using FrameEncoder::encode_animation_frame;
    using FrameEncoder::encode_still;

    void encode_still(const FrameView& frame, EncodedImage& into) override {
        start(frame, into);
        append_still_png(into.bytes, palette_, frame.raster, frame.width, frame.height, compressor_);
    }

    // The frame's image data, as an APNG stores a frame at its own size.
    void encode_animation_frame(const FrameView& frame, EncodedImage& into) override {
        start(frame, into);
        compressor_.compress(frame.raster, frame.width, frame.height, into.bytes);
    }

private:
    static void start(const FrameView& frame, EncodedImage& into) {
        // The same EncodedImage can be used for frame after frame: nothing of the last one is left
        // in it.
        into.bytes.clear();
        into.width = frame.width;
        into.height = frame.height;
    }

    Palette palette_{};
    PngCompressor compressor_;
};

// The file is written whole at the end: the head before the frames depends on the canvas,
// which the last frame may still widen (png_file.hpp says how it could go out sooner).
class PngAnimationWriter final : public AnimationWriter {
public:
    PngAnimationWriter(std::span<const std::uint8_t, palette_size> palette, AnimationOptions options, ByteSink& out)
        : animation_(palette, options), out_(out) {}

    void add_frame(const EncodedImage& frame) override { animation_.add_frame(frame.bytes, frame.width, frame.height); }
    std::int32_t frame_count() const override { return animation_.frame_count(); }
    void finish() override {
        const std::vector<std::uint8_t> file = animation_.finish();
        // An empty result leaves the sink untouched.
        if (!file.empty()) out_.append(file);
    }

private:
    PngAnimation animation_;
    // Held by reference: the sink must outlive the writer.
    ByteSink& out_;
};

}  // namespace

FrameRefusal PngFormat::check_frame(std::int32_t width, std::int32_t height) const {
    return png_frame_has_rows(width, height) ? FrameRefusal::none : FrameRefusal::has_no_rows;
}

bool PngFormat::holds_canvas(std::int32_t width, std::int32_t height) const {
    // Widened before multiplying: 65536 x 65536 is 2^32, which 32 bits would wrap to 0 and let
    // through.
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= png_largest_canvas_area;
}

std::unique_ptr<FrameEncoder> PngFormat::new_frame_encoder(std::span<const std::uint8_t, palette_size> palette) const {
    return std::make_unique<PngFrameEncoder>(palette);
}

std::unique_ptr<AnimationWriter> PngFormat::new_animation(std::span<const std::uint8_t, palette_size> palette,
                                                          ByteSink& out) const {
    return std::make_unique<PngAnimationWriter>(palette, options_, out);
}

}  // namespace spritegif

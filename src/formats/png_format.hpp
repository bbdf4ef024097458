#pragma once

// PNG as an image format (image_format.hpp), over the parts of png_file.hpp: a still frame is a
// paletted PNG of its own; an animation is an APNG on a canvas of its widest x tallest frame,
// each frame placed and shown as the options say.

#include "formats/image_format.hpp"
#include "formats/png_file.hpp"

namespace spritegif {

class PngFormat final : public ImageFormat {
public:
    explicit PngFormat(AnimationOptions options = {}) : options_(options) {}

    std::string_view extension() const override { return ".png"; }
    std::string_view name() const override { return "PNG"; }
    FrameRefusal check_frame(std::int32_t width, std::int32_t height) const override;
    // Up to png_largest_canvas_area pixels.
    bool holds_canvas(std::int32_t width, std::int32_t height) const override;
    std::unique_ptr<FrameEncoder> new_frame_encoder(std::span<const std::uint8_t, palette_size> palette) const override;
    std::unique_ptr<AnimationWriter> new_animation(std::span<const std::uint8_t, palette_size> palette,
                                                   ByteSink& out) const override;

private:
    AnimationOptions options_;
};

}  // namespace spritegif

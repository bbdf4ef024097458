#pragma once

// GIF as an image format (image_format.hpp), over the parts of gif_file.hpp: a still frame is a
// GIF of its own; an animation loops for ever, shows each frame for the options' delay, clears
// each frame's place before the next, and its screen is as wide as the widest and as tall as the
// tallest frame, every frame at its left edge and at the bottom or the top as the options say.

#include "formats/image_format.hpp"

namespace spritegif {

class GifFormat final : public ImageFormat {
public:
    explicit GifFormat(AnimationOptions options = {}) : options_(options) {}

    std::string_view extension() const override { return ".gif"; }
    std::string_view name() const override { return "GIF"; }
    FrameRefusal check_frame(std::int32_t width, std::int32_t height) const override;
    // Any screen of frames check_frame took.
    bool holds_canvas(std::int32_t, std::int32_t) const override { return true; }
    std::unique_ptr<FrameEncoder> new_frame_encoder(std::span<const std::uint8_t, palette_size> palette) const override;
    std::unique_ptr<AnimationWriter> new_animation(std::span<const std::uint8_t, palette_size> palette,
                                                   ByteSink& out) const override;

private:
    AnimationOptions options_;
};

}  // namespace spritegif

/*
 * Draws repeatable test frames: a pixel depends only on its position, the frame size and the frame
 * number, so every run measures the same input.
 */
#include "bench_pictures.hpp"

#include <cstddef>
#include <cstdint>

namespace bench_pictures {

namespace {

std::uint32_t mix(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    return value ^ (value >> 16);
}

}  // namespace

spritegif::Picture blob(int width, int height, int frame) {
    spritegif::Picture picture = spritegif::transparent_picture(width, height);
    // The centre repeats every 20 frames, and the ellipse stays within 0.03 to 0.95 of the width,
    // so no edge clips it.
    const double cx = width * (0.45 + 0.02 * (frame % 5));
    const double cy = height * (0.55 - 0.02 * (frame % 4));
    const double rx = width * 0.42;
    const double ry = height * 0.40;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = (x + 0.5 - cx) / rx;
            const double dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy > 1.0) continue;
            const std::uint32_t noise = mix(static_cast<std::uint32_t>((y * width + x) * 31 + frame));
            // Holes fall in flat patches too, cutting their runs short.
            if (noise % 61 == 0) continue;
            const bool flat = ((x / 12 + y / 9) & 1) == 0;
            const auto patch = static_cast<std::uint32_t>(x / 12 + frame);
            // Both branches add 1 to keep drawn pixels off index 0; a flat pixel at x = 30 in
            // frame 3 gets 1 + (2 + 3) = 6.
            const std::uint32_t shade = flat ? 1 + patch % 200 : 1 + noise % 255;
            picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(shade);
        }
    return picture;
}

}  // namespace bench_pictures

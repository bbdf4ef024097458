/*
 * Draws repeatable sprite pictures for the benchmarks, with no random state, so equal arguments
 * give equal pixels. Both list builders cycle through one size table and hand each size and a
 * frame number to the drawing function, which hashes pixel positions for its texture.
 */
#include "bench_pictures.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace bench_pictures {

namespace {

std::uint32_t mix(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    return value ^ (value >> 16);
}

struct Size {
    int width;
    int height;
};

constexpr std::array<Size, 7> frame_sizes = {{
    {32, 32}, {96, 96}, {256, 256}, {640, 480}, {64, 128}, {320, 240}, {160, 160},
}};
constexpr int group_count = 28;
constexpr int frames_per_group = 8;

}  // namespace

std::vector<spritegif::Picture> single_directory_frames() {
    std::vector<spritegif::Picture> frames;
    for (int frame = 0; frame < group_count * frames_per_group; ++frame) {
        // The 224 frames visit the 7 sizes 32 times each; frame 9 gets entry 2, 256 x 256.
        const Size size = frame_sizes[static_cast<std::size_t>(frame) % frame_sizes.size()];
        frames.push_back(blob(size.width, size.height, frame));
    }
    return frames;
}

std::vector<std::vector<spritegif::Picture>> groups_of_one_size() {
    std::vector<std::vector<spritegif::Picture>> groups;
    for (int group = 0; group < group_count; ++group) {
        const Size size = frame_sizes[static_cast<std::size_t>(group) % frame_sizes.size()];
        std::vector<spritegif::Picture> frames;
        // Frame numbers restart in each group, so groups 0 and 7, both 32 x 32, are identical.
        for (int frame = 0; frame < frames_per_group; ++frame) frames.push_back(blob(size.width, size.height, frame));
        groups.push_back(std::move(frames));
    }
    return groups;
}

spritegif::Picture blob(int width, int height, int frame) {
    spritegif::Picture picture = spritegif::transparent_picture(width, height);
    // The centre repeats every 20 frames, and its shifts are small enough that the ellipse stays
    // inside the frame.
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
            if (noise % 61 == 0) continue;
            // Cells of 12 x 9 alternate: x 24, y 20 gives 2 + 2, even, so flat; in frame 3 its
            // shade is 1 + 5 = 6.
            const bool flat = ((x / 12 + y / 9) & 1) == 0;
            const auto patch = static_cast<std::uint32_t>(x / 12 + frame);
            // Adding 1 keeps drawn shades within 1 to 255, so index 0 appears only where nothing
            // is drawn.
            const std::uint32_t shade = flat ? 1 + patch % 200 : 1 + noise % 255;
            picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(shade);
        }
    return picture;
}

}  // namespace bench_pictures

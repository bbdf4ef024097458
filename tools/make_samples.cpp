// Writes the bundled samples into the directory given as the only argument: a palette
// (sample.pal) and one sprite file of each layout, all drawn here:
//   bounce.cel  a ball bouncing, 6 frames of 24 x 20
//   gems.cow    a ball (24 x 20) and a spinning gem (16 x 16), one group each
//   flames.cl2  a flickering flame (20 x 24) and a pulsing ball (30 x 30)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/sprite_writer.hpp"

namespace {

using spritegif::Bytes;
using spritegif::Picture;

// Indices 1..63 shade from dark red to yellow, 64..127 from dark blue to cyan,
// 128..191 from dark green to white; index 0 is black, the transparent colour.
Bytes sample_palette() {
    // Three bytes for each of 256 indices, all black at first. The loop starts at 1, so 64 and 128
    // stay black like 0, as do 192 to 255, which it never reaches.
    Bytes palette(768, 0);
    for (int i = 1; i < 64; ++i) {
        // Runs from 4 to 252, so 128 + level / 2 runs from 130 to 254 and both fit a byte.
        const int level = i * 4;
        const auto put = [&](int index, int red, int green, int blue) {
            palette[static_cast<std::size_t>(index) * 3] = static_cast<std::uint8_t>(red);
            palette[static_cast<std::size_t>(index) * 3 + 1] = static_cast<std::uint8_t>(green);
            palette[static_cast<std::size_t>(index) * 3 + 2] = static_cast<std::uint8_t>(blue);
        };
        put(i, 128 + level / 2, level, 0);
        put(64 + i, 0, level, 128 + level / 2);
        put(128 + i, level, 128 + level / 2, level);
    }
    return palette;
}

void set(Picture& picture, int x, int y, int index) {
    // Pixels outside the picture are dropped, so a shape may overlap an edge without writing past
    // the pixel vector.
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
    picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(index);
}

// A shaded disc; first_shade is the darkest index of a 63-step ramp.
void disc(Picture& picture, double cx, double cy, double radius, int first_shade) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy > radius * radius) continue;
            // Light is 1 at a point a third of the radius left of and above the centre, and falls
            // to 0 at 1.6 radii from there. The shade added is at most 62, so first_shade 1 stays
            // within 63.
            const double light = 1.0 - std::hypot(dx + radius / 3, dy + radius / 3) / (radius * 1.6);
            set(picture, x, y, first_shade + static_cast<int>(std::clamp(light, 0.0, 1.0) * 62));
        }
}

std::vector<Picture> bouncing_ball(int width, int height, int frames, int first_shade) {
    std::vector<Picture> pictures;
    for (int frame = 0; frame < frames; ++frame) {
        Picture picture = spritegif::transparent_picture(width, height);
        // Stays below 1, where the ball would be back at its place in frame 0, so a loop shows no
        // doubled picture.
        const double phase = static_cast<double>(frame) / frames;
        const double radius = width / 3.5;
        // y grows downwards. At 24 x 20 the radius is about 6.86 and the centre moves between 7.86
        // and 12.14; frame 0 of 6 is at the top, frame 3 at the bottom.
        const double top = radius + 1, bottom = height - radius - 1;
        disc(picture, width / 2.0, top + (bottom - top) * std::abs(std::sin(phase * 3.14159265)), radius, first_shade);
        pictures.push_back(picture);
    }
    return pictures;
}

std::vector<Picture> spinning_gem(int size, int frames, int first_shade) {
    std::vector<Picture> pictures;
    for (int frame = 0; frame < frames; ++frame) {
        Picture picture = spritegif::transparent_picture(size, size);
        // abs makes both faces alike, so half a turn closes the loop. At size 16, frame 0 gives 8
        // and frame 3 of 6 gives 1; the added 1 keeps the edge-on gem visible.
        const double half_width = (size / 2.0 - 1) * std::abs(std::cos(frame * 3.14159265 / frames)) + 1;
        for (int y = 1; y < size - 1; ++y) {
            // Narrows linearly towards both ends: with size 16 and half_width 8, y = 7 reaches
            // 7.43 and y = 1 only 0.57, which is two pixels.
            const double reach = half_width * (1.0 - std::abs(y + 0.5 - size / 2.0) / (size / 2.0 - 1));
            for (int x = 0; x < size; ++x) {
                const double dx = x + 0.5 - size / 2.0;
                if (std::abs(dx) <= reach) set(picture, x, y, first_shade + 20 + static_cast<int>((dx / size + 0.5) * 40));
            }
        }
        pictures.push_back(picture);
    }
    return pictures;
}

std::vector<Picture> flame(int width, int height, int frames, int first_shade) {
    std::vector<Picture> pictures;
    for (int frame = 0; frame < frames; ++frame) {
        Picture picture = spritegif::transparent_picture(width, height);
        for (int y = 2; y < height; ++y) {
            const double rise = static_cast<double>(height - y) / height;  // 0 at the bottom
            // Scaled by rise, so the base hardly moves while the tip swings; the frame number
            // shifts the wave.
            const double sway = std::sin(rise * 6 + frame * 1.7) * rise * 3;
            // At 20 x 24 this is about 7.99 in the bottom row and 1.28 at y = 2, while the shade
            // added drops from 58 to 23.
            const double reach = (width / 2.0 - 2) * (1.0 - rise * rise);
            for (int x = 0; x < width; ++x)
                if (std::abs(x + 0.5 - width / 2.0 - sway) <= reach)
                    set(picture, x, y, first_shade + static_cast<int>((1.0 - rise) * 40 + 20));
        }
        pictures.push_back(picture);
    }
    return pictures;
}

void write(const std::filesystem::path& path, const Bytes& bytes) {
    // Binary mode keeps Windows from expanding bytes that equal a newline.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened ends here too, since writing to it leaves the stream failed.
    if (!out) {
        std::fprintf(stderr, "can't write %s\n", path.string().c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s directory\n", argv[0]);
        return 1;
    }
    const std::filesystem::path directory = argv[1];
    // Makes missing parents as well and accepts a directory that already exists.
    std::filesystem::create_directories(directory);
    write(directory / "sample.pal", sample_palette());
    // The last argument picks the colour ramp: 1 for red, 64 for blue, 128 for green.
    write(directory / "bounce.cel", spritegif::cel_file(bouncing_ball(24, 20, 6, 1)));
    write(directory / "gems.cow", spritegif::cow_file({bouncing_ball(24, 20, 4, 64), spinning_gem(16, 6, 128)}));
    write(directory / "flames.cl2", spritegif::cl2_file({flame(20, 24, 5, 1), bouncing_ball(30, 30, 4, 64)}));
    return 0;
}

#pragma once

// Reads the images that become frames: every netpbm format (PBM, PGM, PPM, PAM, several images
// one after another in a file) through libnetpbm, and GIF through giflib, every frame of an
// animation composed onto the logical screen as a viewer shows it.

#include <cstdint>
#include <string>
#include <vector>

namespace spritegif {

struct RgbaImage {
    std::string label;  // the file, and the image's number in it when it holds several
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // red, green, blue, opaque (0 or 1) per pixel, top row first
};

inline constexpr std::size_t rgba_size = 4;
inline constexpr std::string_view standard_input_path = "-";

// Every image of the file at path ("-" for standard input), in order. A file that is no image,
// or a damaged one, ends the process with "can't read image <path>: <reason>"; an image of more
// pixels than a sprite frame holds with "<label>: <w> x <h> is too big for a sprite frame".
std::vector<RgbaImage> read_images(const std::string& path);

}  // namespace spritegif

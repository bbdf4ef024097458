#pragma once

// Reads the images that become frames: every netpbm format (PBM, PGM, PPM, PAM, several images
// one after another in a file) through libnetpbm, and GIF through giflib, every frame of an
// animation composed onto the logical screen as a viewer shows it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spritegif {

struct RgbaImage {
    std::string label;  // the file, and the image's number in it when it holds several
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // red, green, blue and a PixelState per pixel, top row first
};

inline constexpr std::size_t rgba_size = 4;

// What the fourth byte of a pixel says.
enum PixelState : std::uint8_t {
    transparent_pixel = 0,
    opaque_pixel = 1,
    // The transparent index of a GIF of one image, and the colour that the GIF's colour map
    // gives that index. ppmtogif -t 0,0,0 marks black transparent, or in a picture without black
    // the colour nearest to it, so a palette colour here is what was meant.
    colour_of_transparent_index = 2,
};
inline constexpr std::string_view standard_input_path = "-";

// The most bytes at the start of a file that starts_like_an_image looks at.
inline constexpr std::size_t image_signature_size = 8;
// Whether bytes, the first of a file, begin as an image of a format that we read does: a GIF, a
// netpbm file (P1 to P7) or a PNG.
bool starts_like_an_image(std::span<const std::uint8_t> bytes);

// Every image of the file at path ("-" for standard input), in order. A file that is no image,
// or a damaged one, ends the process with "can't read image <path>: <reason>"; an image of more
// pixels than a sprite frame holds with "<label>: <w> x <h> is too big for a sprite frame".
std::vector<RgbaImage> read_images(const std::string& path);

}  // namespace spritegif

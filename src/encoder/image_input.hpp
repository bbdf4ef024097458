#pragma once

// Reads the images that become frames, one at a time as they come: every netpbm format (PBM,
// PGM, PPM, PAM, several images one after another in a stream), GIF, each frame of an animation
// composed onto the logical screen as a viewer shows it, and PNG. An input is read as a stream
// (a pipe serves as well as a file), and what it holds is judged from its first bytes on: memory
// grows with the frames handed over, never with the sizes that an input claims.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/image_headers.hpp"
#include "core/palette.hpp"

namespace spritegif {

// What the fourth byte of a pixel of colours says.
enum PixelState : std::uint8_t {
    transparent_pixel = 0,
    opaque_pixel = 1,
    // The transparent index of a GIF of one image, and the colour that the GIF's colour map
    // gives that index. ppmtogif -t 0,0,0 marks black transparent, or in a picture without black
    // the colour nearest to it, so a palette colour here is what was meant.
    colour_of_transparent_index = 2,
};
inline constexpr std::size_t rgba_size = 4;

struct Rgb {
    std::uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

struct InputImage {
    std::string label;  // the file, and the image's number in it when it holds several
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Set when the image's own colour table is the palette, entry for entry over the entries it
    // has: pixels are then palette indices, one byte each, 0 where the image is transparent.
    // Otherwise red, green, blue and a PixelState per pixel. Top row first either way.
    bool by_index = false;
    std::span<const std::uint8_t> pixels;  // valid while the image is being taken
    // For an image of a GIF of several images that has pixels of its transparent index on the
    // screen: the colour its colour table gives that index. Those pixels are holes whatever the
    // colour, so a pixel that was meant to be of that colour is a hole too.
    std::optional<Rgb> hole_colour;
};

using ImageSink = std::function<void(const InputImage&)>;

inline constexpr std::string_view standard_input_path = "-";

// Hands every image of the file at path ("-" for standard input) to take, in order, each as soon
// as it is read. A file that is no image, or a damaged one, fails with "can't read
// image <path>: <reason>"; an image of no pixels, or of more than a sprite frame holds, with
// "<label>: <w> x <h> is empty" or "... is too big for a sprite frame", before its pixels are read.
void read_images(const std::string& path, const Palette& colours, const ImageSink& take);

// A sprite sheet holds many frames, so it may be larger than one: up to this many pixels.
inline constexpr std::int64_t sheet_pixel_limit = std::int64_t{1} << 30;

// Hands the one image of the sprite sheet at path, a PNG, to take; refused as read_images
// refuses, and with "... is too big for a sprite sheet" past sheet_pixel_limit.
void read_sheet_image(const std::string& path, const Palette& colours, const ImageSink& take);

// The same for a stream that is already open, named name in the messages; the stream is read
// up to the end of its images and left open.
void read_image_stream(std::FILE* stream, const std::string& name, const Palette& colours, const ImageSink& take);

}  // namespace spritegif

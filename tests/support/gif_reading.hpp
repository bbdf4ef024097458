#pragma once

// GIFs read back in process by giflib (DGifSlurp), the judge of the GIFs the project writes.

#include <cstdint>
#include <vector>

namespace test_support {

// One image as giflib read it, with the graphic control extension in front of it.
struct GifImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    bool local_colour_table = false;
    std::vector<std::uint8_t> indices;  // top row first
    bool graphic_control = false;
    int disposal = 0;
    int delay = 0;                 // hundredths of a second
    int transparent_index = -1;   // -1: none
    int minimum_code_size = 0;    // of the image data, the byte after the descriptor (0: not found)
};

struct GifContents {
    int screen_width = 0;
    int screen_height = 0;
    int background_index = 0;
    std::vector<std::uint8_t> colour_table;  // red, green, blue an entry; empty without one
    int loop_count = -1;                     // of the NETSCAPE2.0 extension; -1 without one
    std::vector<GifImage> images;
};

// Throws std::runtime_error with giflib's reason when giflib refuses the file.
GifContents read_gif(const std::vector<std::uint8_t>& gif);

// The colour table that a still GIF of these indices holds: the palette's entries up to the
// highest index, rounded up to a power of two (2 entries at least).
std::vector<std::uint8_t> still_colour_table(const std::vector<std::uint8_t>& palette, const std::vector<std::uint8_t>& indices);
// The least minimum code size that holds these indices: 2 at least.
int least_minimum_code_size(const std::vector<std::uint8_t>& indices);

}  // namespace test_support

#pragma once

// PNGs and GIFs for spritegif-encode, written here to the byte: libspng's encoder for PNGs of
// every colour type and depth, and GIFs assembled block by block, so that a test can declare
// sizes and tables that no tool would write.

#include <cstdint>
#include <vector>

#include "support/run_spritegif.hpp"

namespace test_support {

struct PngImage {
    int width = 0;
    int height = 0;
    int colour_type = 0;  // 0 grey, 2 RGB, 3 paletted, 4 grey and alpha, 6 RGBA
    int bit_depth = 8;
    // Samples row by row, each one byte, or two (most significant first) at depth 16; at depth
    // 1, 2 or 4 one byte a pixel, packed by png_of.
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> palette;  // red, green, blue per entry, for colour type 3
    std::vector<std::uint8_t> alpha;    // tRNS: an alpha per palette entry, or the transparent
                                        // sample(s) as 16-bit values for grey and RGB
};

Bytes png_of(const PngImage& image);

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;  // row by row; fewer than width x height leaves the data cut short
    int transparent = -1;               // the transparent index, or none
    int disposal = 0;                   // 1 keep, 2 clear to background, 3 restore
    std::vector<std::uint8_t> local_map;  // red, green, blue per entry, a power of two of them
};

// GIF89a with the global colour table (a power of two of entries, or none) and the frames.
Bytes gif_file(int screen_width, int screen_height, const std::vector<std::uint8_t>& global_map,
               const std::vector<GifFrame>& frames);

}  // namespace test_support

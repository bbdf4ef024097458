#pragma once

// PNGs put together here from their samples, for the tests of the PNG reader: any colour type
// and bit depth, Adam7 or not, every row filtered by a filter of the caller's choice, the image
// data cut into IDATs of a given size. Chunks beside them go in as the caller lists them.

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct RawPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 8;
    std::uint8_t colour_type = 0;  // 0 grey, 2 RGB, 3 paletted, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
    // Every sample of every pixel, row by row, each below 2^bit_depth.
    std::vector<std::uint16_t> samples;
    // The filter of row k (counted over every pass) is filters[k % filters.size()].
    std::vector<std::uint8_t> filters{0};
    // Chunks, each type then data, before the image data and after them.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> before;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> after;
    std::size_t idat_size = 1 << 16;  // the most bytes of image data in one IDAT
};

// A PNG of that kind and size, of no samples yet, every row unfiltered.
RawPng raw_png(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t colour_type,
              bool interlaced = false);

std::vector<std::uint8_t> png_chunk(const std::string& type, const std::vector<std::uint8_t>& data);

// The rows as they are filtered and compressed: what the IDATs hold, inflated.
std::vector<std::uint8_t> png_rows(const RawPng& png);

std::vector<std::uint8_t> assemble_png(const RawPng& png);

}  // namespace test_support

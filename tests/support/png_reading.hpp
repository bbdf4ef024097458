#pragma once

// PNGs read back by the field's readers and by a strict reader of our own: libspng decodes a
// PNG to its indices and palette; read_strictly takes a PNG or APNG apart chunk by chunk,
// checking every chunk's order, CRC and sequence number, the acTL frame count and that each
// fcTL lies within the canvas, and inflates each frame; Pillow (a python3 with PIL) shows each
// frame of an APNG as a player does. Each throws std::runtime_error at what it refuses.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

using PngBytes = std::vector<std::uint8_t>;

// What libspng makes of an 8-bit paletted PNG.
struct SpngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PngBytes indices;  // top row first
    PngBytes palette;
    PngBytes alpha;    // the tRNS entries
};
SpngImage decode_with_spng(const PngBytes& png);

struct StrictFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint16_t delay_numerator = 0;
    std::uint16_t delay_denominator = 0;
    std::uint8_t dispose = 0;
    std::uint8_t blend = 0;
    PngBytes indices;  // top row first, the filter bytes checked and taken out
};

struct StrictPng {
    std::vector<std::string> chunk_types;  // in file order, IDAT and fdAT once per run
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frame_count = 0;  // acTL's; 0 for a still PNG
    std::uint32_t plays = 0;
    std::vector<StrictFrame> frames;  // the default image alone for a still PNG
};
// Throws at the first thing that is not as the project's PNG writer draws it.
StrictPng read_strictly(const PngBytes& png);

// Each frame of the file as Pillow shows it, on the whole canvas.
struct PillowFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string mode;
    PngBytes indices;  // top row first
};
// Whether python works with Pillow; the frames under it.
bool pillow_available();
std::vector<PillowFrame> pillow_frames(const std::filesystem::path& png);

}  // namespace test_support

#pragma once

// spritegif-encode's PNG reader held against libspng: read_png_with_spng is the encoder's PNG
// input as it was over libspng, kept as the judge; png_outcome runs either reader on bytes in
// memory, and disagreement says how two outcomes differ. POSIX (fmemopen) and libspng only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/palette.hpp"
#include "encoder/image_reading.hpp"

namespace test_support {

void read_png_with_spng(const spritegif::image_reading::ImageSource& source);

using PngReaderFunction = void (*)(const spritegif::image_reading::ImageSource&);

struct PngOutcome {
    bool refused = false;
    std::string line;  // the refusal's line
    bool by_index = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// A fuzz input of the differential target: a mode byte, then a PNG. Bit 0 of the mode set: every
// whole chunk's CRC is made right first, so that a change to a chunk reaches past its CRC check.
std::vector<std::uint8_t> png_of_fuzz_input(std::span<const std::uint8_t> input);

PngOutcome png_outcome(PngReaderFunction reader, std::span<const std::uint8_t> png, const spritegif::Palette& palette,
                       bool sheet = false);

// Empty when both refused, or both gave the same image, or the difference is one the own reader
// makes on purpose; otherwise what differs. The ones on purpose:
// - a file cut short inside IEND's CRC, which libspng takes when what is there is right;
// - ancillary chunks past libspng's limits (more than 1000 of them, or more than 16 MiB), which
//   libspng keeps and so refuses, and the own reader skips.
std::string disagreement(const PngOutcome& own, const PngOutcome& reference, std::span<const std::uint8_t> png);

}  // namespace test_support

#pragma once

// The runs of a frame decoded the simplest way, a byte at a time: what the decoders must make of
// a frame whatever blocks they read it in. The tests and the fuzz target hold them against it.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sprite_stream.hpp"

namespace test_support {

using Segments = std::vector<std::pair<std::int32_t, char>>;  // length, and 'D' drawn or 'S' skipped

struct ReferenceFrame {
    std::vector<std::uint8_t> raster;
    Segments segments;
};

// The runs ("cel" or "cl2" encoding) from start_offset while the position is below end_offset,
// 0xFF past the end of the file's bytes.
ReferenceFrame reference_decode(std::string_view encoding, std::span<const std::uint8_t> file,
                                std::uint32_t start_offset, std::uint32_t end_offset);

// A segment list with its last entry's repeats written out.
Segments listed_segments(std::span<const spritegif::RunSegment> stored, std::int32_t last_segment_repeats);

}  // namespace test_support

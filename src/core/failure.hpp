#pragma once

// How a decode fails: which failure, with its numbers. The core throws it and says no words;
// the programs turn it into their lines.

#include <cstdint>

namespace spritegif {

enum class DecodeError {
    frame_too_big,      // a frame outgrows the raster or the segment list
    no_segs,            // a frame whose width is inferred has no runs
    no_widths,          // no candidate width scores: a CL2 frame too short for two rows
    no_breaks,          // a CEL frame with no break to infer its width from
    no_width,           // a CEL frame whose breaks give a width of 0
    bad_count,          // a cl2 group directory that reaches past the end of the file
    width_zero,         // a given width of 0
    width_over_limit,   // a given width over the widest that the caller allows (limit)
    width_over_length,  // a given width over the frame's length (length)
};

// -1 where no group or frame applies; a frame's failure names both, "bad count" its group.
struct DecodeFailure {
    DecodeError error;
    std::int32_t group = -1;
    std::int32_t frame = -1;
    std::uint64_t width = 0;   // the given width
    std::int64_t length = 0;   // the frame's length
    std::uint32_t limit = 0;   // the widest given width allowed
};

}  // namespace spritegif

#pragma once

// The programs' walk: the core's decode failures said in the programs' lines.

#include <string>

#include "core/failure.hpp"
#include "core/walk.hpp"

namespace spritegif {

// The line of a decode failure, as both programs write it ("no segs\n", "width 0 is no width\n").
std::string failure_line(const DecodeFailure& failure);

// What becomes of a frame whose runs reach past the end of the file: taken with 0xFF for the
// bytes that are not there (the three-argument form, the encoder's checks), or a failure, the
// frame not handed to the sink: "frame K reaches past the end of the file\n" ("group G frame K
// ..." of a grouped file).
enum class PastTheEnd { taken, fails };

// walk_frames, its DecodeFailure thrown on as ConversionFailed with its line.
void walk_or_fail(Layout layout, SpriteStream& stream, FrameBuffers& buffers, FrameSink& sink, GivenWidths given = {},
                  PastTheEnd past_the_end = PastTheEnd::taken);

}  // namespace spritegif

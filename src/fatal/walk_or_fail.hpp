#pragma once

// The programs' walk: the core's decode failures said in the programs' lines.

#include <string>

#include "core/failure.hpp"
#include "core/walk.hpp"

namespace spritegif {

// The line of a decode failure, as both programs write it ("no segs\n", "width 0 is no width\n").
std::string failure_line(const DecodeFailure& failure);

// walk_frames, its DecodeFailure thrown on as ConversionFailed with its line.
void walk_or_fail(Layout layout, SpriteStream& stream, FrameBuffers& buffers, FrameSink& sink, GivenWidths given = {});

}  // namespace spritegif

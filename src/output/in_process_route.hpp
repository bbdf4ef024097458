#pragma once

// The conversions that write their GIFs themselves, as consumers of the walk: no converter is
// started. Both print the report line of every frame, as the converter route does.
//   frame GIFs (-i): each frame's GIF under the converter route's name, a still GIF of the
//       sprite's own indices (gif_file.hpp), and the same merge script
//   animations (-a): each animation as one animated GIF, named as the script's merge line
//       names it ("<name>.gif" for a cel file, "<name>_<group>.gif" for a group); an
//       animation of one frame is a still GIF, one of no frames no file; no frame GIFs and no
//       script
// A frame wider or taller than a GIF can be fails with "frame too big for GIF", one without a
// whole row with "frame has no rows", and a GIF that cannot be created or written, or whose
// name is an input file, with "can't create NAME". What was made before a failure stays; the
// GIF or animation in progress is not left behind.

#include <cstdint>
#include <span>
#include <string>

#include "fatal/fatal.hpp"
#include "output/file_names.hpp"
#include "output/report_lines.hpp"
#include "core/palette.hpp"
#include "core/sprite_stream.hpp"
#include "core/walk.hpp"

namespace spritegif {

struct InProcessSettings {
    OutputNames names;
    ReportLines& report;  // where the report lines go
    MessageDetail detail = MessageDetail::plain;
    bool animate = false;
    std::uint32_t threads = 1;  // frames encoded at once; see encoding_threads
};

// Walks the sprite file into the route, at the given widths if any (see walk_frames). The
// frames are encoded on settings.threads threads while the walk goes on; what comes out (report
// lines, files, the script, the failure's line) is exactly what one thread makes: a damaged
// frame fails only after everything the frames before it make, and nothing of the frames after
// a failure is written.
void convert_in_process(Layout layout, SpriteStream& stream, FrameBuffers& buffers, const Palette& palette,
                        const InProcessSettings& settings, GivenWidths given_widths = {});

}  // namespace spritegif

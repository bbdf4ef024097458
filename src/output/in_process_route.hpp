#pragma once

// The conversions that write their files themselves, in an image format (image_format.hpp): no
// converter is started. The walk hands its frames to one consumer that has them encoded on
// several threads and passes what comes back, in order, to the outputs named by the plan
// (NamedOutputs):
//   frame files (-i): each frame's file under the converter route's name, a still image of the
//       sprite's own indices, and the same merge script
//   animations (-a): each animation as one file, named as the script's merge line names it
//       ("<name>.gif" for a cel file, "<name>_<group>.gif" for a group); an animation of one
//       frame is a still image, one of no frames no file; no frame files and no script

#include <cstdint>
#include <span>

#include "core/palette.hpp"
#include "core/sprite_stream.hpp"
#include "core/walk.hpp"
#include "formats/image_format.hpp"
#include "output/input_files.hpp"
#include "output/output_plan.hpp"
#include "output/report_lines.hpp"

namespace spritegif {

struct InProcessSettings {
    const OutputPlan& plan;  // its mode says frame files or animations
    const ImageFormat& format;
    ReportLines& report;  // where the report lines go
    const InputFiles& inputs;
    std::uint32_t threads = 1;  // frames encoded at once; see encoding_threads
};

// Walks the sprite file into the outputs, at the given widths if any (see walk_frames). The
// frames are encoded on settings.threads threads while the walk goes on; what comes out (report
// lines, files, the script, the failure) is exactly what one thread makes: a damaged frame fails
// only after everything the frames before it make, and nothing of the frames after a failure is
// written.
void convert_in_process(Layout layout, SpriteStream& stream, FrameBuffers& buffers, const Palette& palette,
                        const InProcessSettings& settings, GivenWidths given_widths = {});

}  // namespace spritegif

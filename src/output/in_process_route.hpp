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
#include <exception>
#include <optional>
#include <span>

#include "core/palette.hpp"
#include "core/sprite_stream.hpp"
#include "core/walk.hpp"
#include "formats/image_format.hpp"
#include "output/input_files.hpp"
#include "output/named_outputs.hpp"
#include "output/ordered_encoding.hpp"
#include "output/output_plan.hpp"
#include "output/report_lines.hpp"

namespace spritegif {

struct InProcessSettings {
    const OutputPlan& plan;  // its mode says frame files or animations
    const ImageFormat& format;
    ReportLines& report;  // where the report lines go
    const InputFiles& inputs;
    EncodingPool& pool;  // the run's, whose encoders are of this format and palette
};

// Walks the sprite file into the outputs, at the given widths if any (see walk_frames). The
// frames are encoded on the pool's threads while the walk goes on, or straight from the decoded
// raster where it has none; what comes out (report lines, files, the script, the failure) is
// exactly what one thread makes: a damaged frame fails only after everything the frames before
// it make, and nothing of the frames after a failure is written.
void convert_in_process(Layout layout, SpriteStream& stream, FrameBuffers& buffers, const Palette& palette,
                        const InProcessSettings& settings, GivenWidths given_widths = {});

// The same conversion on two threads of the pool at once: one walks the file (walk, or
// fail_before_walk where there is no file to walk), the other makes the outputs (make_outputs),
// so that no file is written on the thread that decodes; both encode frames while they wait.
// What comes out is what convert_in_process makes.
class InProcessImage {
public:
    InProcessImage(const Palette& palette, const InProcessSettings& settings);

    // The walking thread. Stops early once the outputs failed.
    void walk(Layout layout, SpriteStream& stream, FrameBuffers& buffers, GivenWidths given_widths);
    // The walking thread, in walk's place: the conversion fails with this (a ConversionFailed).
    void fail_before_walk(std::exception_ptr failure);
    // The other thread: makes the outputs of everything walked, in order, and throws the first
    // failure, as convert_in_process throws it. What is left of them (a file in progress) goes
    // before it returns, on the thread that made it.
    void make_outputs();

private:
    std::optional<NamedOutputs> outputs_;
    const ImageFormat& format_;
    OrderedEncoding encoding_;
};

}  // namespace spritegif

#pragma once

// The one consumer that turns what the walk made into files and script lines, on the walking
// thread, in the walk's order, for every route: it takes each WalkEvent, prints the report line
// of every frame ("length = %d, width = %d, height = %d") and makes the outputs by the names of
// the plan:
//   frame files: each frame's file, then the script's lines of each group after its frames (also
//       of a group without frames); the script is made when the plan says (a grouped file's before
//       its first frame, so that a name it cannot hold ends the conversion before any frame)
//   animations: each group's frames into one animation, written when the group ends; one of no
//       frames makes no file
// A frame that the format refuses fails after its report line, with "frame too big for <format>"
// or "frame has no rows", and a frame that grows its animation's canvas past what the format
// holds with "animation canvas W x H is too large for <format>". A file that cannot be made fails (OutputFailure), an input of the run
// untouched; what was made before a failure stays, the file in progress is not left behind, and
// the script is closed on the way out.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/palette.hpp"
#include "formats/image_format.hpp"
#include "output/input_files.hpp"
#include "output/merge_script.hpp"
#include "output/output_plan.hpp"
#include "output/report_lines.hpp"
#include "output/walk_events.hpp"

namespace spritegif {

class NamedOutputs {
public:
    // Frame files made by the format from event.image, or, with no format, through the converter
    // from event.raster.
    NamedOutputs(OutputPlan plan, const Palette& palette, ReportLines& report, const InputFiles& inputs,
                 const ImageFormat* format);
    NamedOutputs(const NamedOutputs&) = delete;
    NamedOutputs& operator=(const NamedOutputs&) = delete;

    void take(WalkEvent& event);

private:
    void begin_group(const WalkEvent& event);
    void frame(WalkEvent& event);
    void end_group(const WalkEvent& event);
    void end_file();

    const OutputPlan plan_;
    const Palette& palette_;
    ReportLines& report_;
    const InputFiles& inputs_;
    const ImageFormat* const format_;
    std::int32_t group_frame_count_ = 0;  // as the group's directory says
    std::int32_t canvas_width_ = 0;       // of the animation so far
    std::int32_t canvas_height_ = 0;
    std::optional<MergeScript> script_;
    std::unique_ptr<MemorySink> animation_bytes_;
    std::unique_ptr<AnimationWriter> animation_;
};

// Creates (or empties) the file and writes the bytes into it (write_whole_file); fails
// (OutputFailure, create_file) where it cannot, or where the name leads to an input of the run.
void write_output_file(const std::string& name, std::span<const std::uint8_t> bytes, const InputFiles& inputs);

}  // namespace spritegif

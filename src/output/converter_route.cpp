#include "output/converter_route.hpp"

#include <cstdio>
#include <utility>

#include "output/file_names.hpp"
#include "output/frame_export.hpp"

namespace spritegif {

ConverterRoute::ConverterRoute(OutputNames names, const Palette& palette, ReportLines& report, MessageDetail detail)
    : names_(std::move(names)), palette_(palette), report_(report), detail_(detail) {}

WalkStep ConverterRoute::begin_file(Layout layout) {
    layout_ = layout;
    // A grouped file's script is there before its first frame: a name it cannot hold ends the
    // conversion before any frame is made.
    if (layout_ != Layout::cel) script_.emplace(names_.path, names_.listed, detail_);
    return WalkStep::go_on;
}

WalkStep ConverterRoute::begin_group(std::int32_t group, std::int32_t frame_count) {
    group_ = group_output(names_.path, layout_ != Layout::cel, group, frame_count);
    listed_stem_ = group_output(names_.listed, layout_ != Layout::cel, group, frame_count).stem;
    return WalkStep::go_on;
}

WalkStep ConverterRoute::frame(std::int32_t /*group*/, std::int32_t index, const DecodedFrame& frame) {
    // The line is complete on standard error before the converter starts.
    report_.report_frame(frame.length, frame.width, frame.height);
    export_frame(group_.stem, group_.frame_number(index), frame.raster, frame.width, frame.height, palette_, detail_);
    report_.frame_written();
    return WalkStep::go_on;
}

WalkStep ConverterRoute::end_group(std::int32_t /*group*/, std::int32_t frame_count) {
    if (layout_ == Layout::cel) {
        // A cel file of two or more frames is one animation, merged after its last frame.
        if (!group_.numbered) return WalkStep::go_on;
        script_.emplace(names_.path, names_.listed, detail_);
    }
    script_->write_merge_commands(listed_stem_, frame_count);
    return WalkStep::go_on;
}

void ConverterRoute::end_file() {
    if (script_) script_->close();
}

}  // namespace spritegif

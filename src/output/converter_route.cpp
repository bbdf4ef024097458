#include "output/converter_route.hpp"

#include <cstdio>
#include <utility>

#include "output/file_names.hpp"
#include "output/frame_export.hpp"

namespace spritegif {

ConverterRoute::ConverterRoute(std::string base_name, const Palette& palette)
    : base_name_(std::move(base_name)), palette_(palette) {}

WalkStep ConverterRoute::begin_file(Layout layout) {
    layout_ = layout;
    // A grouped file's script is there before its first frame: a name it cannot hold ends the
    // conversion before any frame is made.
    if (layout_ != Layout::cel) script_.emplace(base_name_);
    return WalkStep::go_on;
}

WalkStep ConverterRoute::begin_group(std::int32_t group, std::int32_t frame_count) {
    if (layout_ == Layout::cel) {
        // A file of one frame gives "<name>.gif"; two or more are numbered and merged.
        group_name_ = base_name_;
        numbered_ = frame_count > 1;
    } else {
        // Every frame carries its number, also in a group of one frame, so that the group's merge
        // line finds it.
        group_name_ = numbered_name(base_name_, group);
        numbered_ = true;
    }
    return WalkStep::go_on;
}

WalkStep ConverterRoute::frame(std::int32_t /*group*/, std::int32_t index, const DecodedFrame& frame) {
    // The line is complete on standard error before the converter starts.
    std::fprintf(stderr, "length = %d, width = %d, height = %d\n", frame.length, frame.width, frame.height);
    export_frame(group_name_, numbered_ ? index : no_frame_number, frame.raster, frame.width, frame.height, palette_);
    return WalkStep::go_on;
}

WalkStep ConverterRoute::end_group(std::int32_t /*group*/, std::int32_t frame_count) {
    if (layout_ == Layout::cel) {
        if (!numbered_) return WalkStep::go_on;
        script_.emplace(base_name_);
    }
    script_->write_merge_commands(group_name_, frame_count);
    return WalkStep::go_on;
}

void ConverterRoute::end_file() {
    if (script_) script_->close();
}

}  // namespace spritegif

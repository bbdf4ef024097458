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
    group_ = group_output(base_name_, layout_ != Layout::cel, group, frame_count);
    return WalkStep::go_on;
}

WalkStep ConverterRoute::frame(std::int32_t /*group*/, std::int32_t index, const DecodedFrame& frame) {
    // The line is complete on standard error before the converter starts.
    std::fprintf(stderr, "length = %d, width = %d, height = %d\n", frame.length, frame.width, frame.height);
    export_frame(group_.stem, group_.frame_number(index), frame.raster, frame.width, frame.height, palette_);
    return WalkStep::go_on;
}

WalkStep ConverterRoute::end_group(std::int32_t /*group*/, std::int32_t frame_count) {
    if (layout_ == Layout::cel) {
        // A cel file of two or more frames is one animation, merged after its last frame.
        if (!group_.numbered) return WalkStep::go_on;
        script_.emplace(base_name_);
    }
    script_->write_merge_commands(group_.stem, frame_count);
    return WalkStep::go_on;
}

void ConverterRoute::end_file() {
    if (script_) script_->close();
}

}  // namespace spritegif

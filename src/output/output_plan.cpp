/*
 * Works out the names of one image's outputs from its stem, layout and mode, without touching a
 * file. Where numbers go is settled in group_stem and numbered_frames, on which the names of
 * single files build. names_reached runs those same functions over an OutputShape, so its lists
 * agree with the names asked for one at a time. Files are named from names_.path, the script's
 * merge lines from names_.listed.
 */
#include "output/output_plan.hpp"

#include <algorithm>
#include <utility>

namespace spritegif {

namespace {

constexpr std::string_view script_extension = ".bat";
constexpr std::string_view sheet_extension = ".png";
constexpr std::string_view atlas_extension = ".json";

}  // namespace

OutputPlan::OutputPlan(OutputNames names, Layout layout, OutputMode mode, std::string_view extension,
                       ScriptPlan script)
    : names_(std::move(names)), layout_(layout), mode_(mode), extension_(extension), script_(script) {}

// With base "a", group 2 of a grouped file gives "a_002"; a cel file has a single group, so its
// number is left out and "a" stays.
std::string OutputPlan::group_stem(const std::string& base, std::int32_t group) const {
    return layout_ == Layout::cel ? base : numbered_name(base, group);
}

bool OutputPlan::numbered_frames(std::int32_t frame_count) const { return layout_ != Layout::cel || frame_count > 1; }

// For a cel file, frame_count decides whether index appears at all: pass the same count for every
// frame. At 1 or less the index is ignored.
std::string OutputPlan::frame_file(std::int32_t group, std::int32_t frame_count, std::int32_t index) const {
    const std::string stem = group_stem(names_.path, group);
    return (numbered_frames(frame_count) ? numbered_name(stem, index) : stem) + extension_;
}

std::string OutputPlan::animation_file(std::int32_t group) const { return group_stem(names_.path, group) + extension_; }

std::string OutputPlan::sheet_file() const { return names_.path + std::string{sheet_extension}; }

std::string OutputPlan::atlas_file() const { return names_.path + std::string{atlas_extension}; }

std::string OutputPlan::script_file() const { return names_.path + std::string{script_extension}; }

bool OutputPlan::merges(std::int32_t frame_count) const { return numbered_frames(frame_count); }

// Passes a number for each frame even when frame_count is 1, while frame_file leaves a lone cel
// frame unnumbered, so ask merges first.
MergeLine OutputPlan::merge_line(std::int32_t group, std::int32_t frame_count) const {
    const std::string stem = group_stem(names_.listed, group);
    MergeLine line;
    for (std::int32_t frame = 0; frame < frame_count; ++frame) line.frame_files.push_back(frame_file_name(stem, frame));
    line.animation_file = frame_file_name(stem, no_frame_number);
    return line;
}

std::vector<std::string> OutputPlan::names_written(const OutputShape& shape) const { return names_reached(shape, true); }

std::vector<std::string> OutputPlan::names_created(const OutputShape& shape) const {
    return names_reached(shape, false);
}

std::vector<std::string> OutputPlan::names_reached(const OutputShape& shape, bool merge_outputs) const {
    std::vector<std::string> names;
    if (mode_ == OutputMode::sheet) {
        // all_of holds for an empty list, so any_frame is what keeps a file without groups from
        // yielding names.
        const bool whole = std::all_of(shape.groups.begin(), shape.groups.end(), [](const auto& group) { return group.ended; });
        const bool any_frame = std::any_of(shape.groups.begin(), shape.groups.end(), [](const auto& group) { return group.frames > 0; });
        if (whole && any_frame) names = {sheet_file(), atlas_file()};
        return names;
    }
    if (writes_script()) names.push_back(script_file());
    for (std::size_t k = 0; k < shape.groups.size(); ++k) {
        const auto group = static_cast<std::int32_t>(k);
        const OutputShape::Group& reached = shape.groups[k];
        if (mode_ == OutputMode::animations) {
            if (reached.ended && reached.frames > 0) names.push_back(animation_file(group));
            continue;
        }
        // A cel file's frames are named by the count its directory gives.
        const std::int32_t frame_count = layout_ == Layout::cel ? shape.cel_frame_count : reached.frames;
        // With a cel count of 5 and 1 frame reached this gives "a_000.gif"; the reached count
        // would have given "a.gif".
        for (std::int32_t frame = 0; frame < reached.frames; ++frame)
            names.push_back(frame_file(group, frame_count, frame));
        if (merge_outputs && reached.ended && writes_script() && merges(frame_count))
            names.push_back(animation_file(group));
    }
    return names;
}

}  // namespace spritegif

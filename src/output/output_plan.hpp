#pragma once

// Every name that the conversion of one image writes, in one place: the routes create the files
// by it, the merge script lists them by it, and the clash check compares what it says two images
// would write. All names begin with the image's one stem (OutputNames):
//   frame files  cel: "<stem>.gif" of a file of one frame, else "<stem>_<frame>.gif";
//                grouped: "<stem>_<group>_<frame>.gif"
//   script       "<stem>.bat", with frame GIFs alone; it merges each group's frame GIFs into
//                the group's animated GIF
//   animations   cel: "<stem>.gif"; grouped: "<stem>_<group>.gif"
//   sheet        "<stem>.png" and its atlas "<stem>.json", of the whole file
// Numbers as numbered_name writes them; frame files and animations take the extension of their
// format (".gif" above).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/walk.hpp"
#include "output/file_names.hpp"

namespace spritegif {

enum class OutputMode {
    frame_files,  // each frame a file of its own, and the script (the converter route, -i)
    animations,   // each group an animation file (-a)
    sheet,        // one sprite sheet and its atlas of every frame (-s)
};

// As far as the names of its outputs go, what the walk over a file reaches: a cel file's frame
// count, and for each group (a cel file's frames are one) the frames decoded and whether the
// group ended.
struct OutputShape {
    struct Group {
        std::int32_t frames = 0;
        bool ended = false;
    };
    Layout layout = Layout::cel;
    std::int32_t cel_frame_count = 0;
    std::vector<Group> groups;
};

// A group's merge line, its names as the script lists them.
struct MergeLine {
    std::vector<std::string> frame_files;
    std::string animation_file;
};

// The merge script of frame files: whether there is one (it merges GIFs alone), and the delay
// of its animations, in hundredths of a second.
struct ScriptPlan {
    bool written = true;
    std::uint16_t delay = 20;
};

class OutputPlan {
public:
    OutputPlan(OutputNames names, Layout layout, OutputMode mode, std::string_view extension = ".gif",
               ScriptPlan script = {});

    OutputMode mode() const { return mode_; }
    const OutputNames& names() const { return names_; }

    // Frame index of a group of frame_count frames (as its directory says).
    std::string frame_file(std::int32_t group, std::int32_t frame_count, std::int32_t index) const;
    std::string animation_file(std::int32_t group) const;
    // The sheet and its atlas: written once the walk has reached the end of a file with frames.
    std::string sheet_file() const;
    std::string atlas_file() const;

    bool writes_script() const { return mode_ == OutputMode::frame_files && script_.written; }
    std::uint16_t script_delay() const { return script_.delay; }
    // A grouped file's script is made before its first frame, a cel file's after its last.
    bool script_before_frames() const { return layout_ != Layout::cel; }
    std::string script_file() const;
    // Whether the script merges a group of frame_count frames: every group of a grouped file,
    // a cel file of two or more frames.
    bool merges(std::int32_t frame_count) const;
    MergeLine merge_line(std::int32_t group, std::int32_t frame_count) const;

    // Every name written when the walk reaches what shape says, the script first.
    std::vector<std::string> names_written(const OutputShape& shape) const;
    // The names that the run itself creates: those less the merge outputs, which the script
    // creates when it is run.
    std::vector<std::string> names_created(const OutputShape& shape) const;

private:
    std::vector<std::string> names_reached(const OutputShape& shape, bool merge_outputs) const;
    std::string group_stem(const std::string& base, std::int32_t group) const;
    bool numbered_frames(std::int32_t frame_count) const;

    OutputNames names_;
    Layout layout_;
    OutputMode mode_;
    std::string extension_;
    ScriptPlan script_;
};

}  // namespace spritegif

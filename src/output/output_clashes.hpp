#pragma once

// Two images of one run must not write outputs of one name, for the later would replace the
// earlier's. Every output of an image is its stem with one of these after it:
//   ".gif"  ".bat"  "_N.gif"  "_N_M.gif"      (N, M numbers as numbered_name writes them)
// so images of different stems in one folder meet only where one stem is the other with "_N" or
// "_N_M" after it, and then only when both files hold the groups and frames that make the name.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "core/walk.hpp"

namespace spritegif {

// Where an image's outputs go: a folder, and the stem of every name in it.
struct OutputPlace {
    std::optional<FileIdentity> folder;  // nothing when the system cannot tell
    std::string folder_name;             // as given, for when it cannot
    std::string stem;
};
// The place of an image's outputs, the folder told apart by what it is, the stem as the file
// system tells names apart.
OutputPlace output_place(std::string_view folder_name, std::string_view stem);

// As far as the names of its outputs go, what the walk over a file reaches: a cel file's frame
// count, and for each group (a cel file's frames are one) the frames decoded and whether the
// group ended. The walk ends where it fails, as the conversion would.
struct OutputShape {
    struct Group {
        std::int32_t frames = 0;
        bool ended = false;
    };
    Layout layout = Layout::cel;
    std::int32_t cel_frame_count = 0;
    std::vector<Group> groups;
};
OutputShape output_shape(Layout layout, SpriteStream& stream, FrameBuffers& buffers, GivenWidths given_widths);

// Two images (by their index, the earlier first) that would write an output of one
// name, or nothing. The same stem in one folder is refused whatever the files hold; for stems
// that can meet otherwise, shape_of gives what an image's file holds.
std::optional<std::pair<std::size_t, std::size_t>> first_output_clash(
    const std::vector<OutputPlace>& places, const std::function<OutputShape(std::size_t)>& shape_of);

}  // namespace spritegif

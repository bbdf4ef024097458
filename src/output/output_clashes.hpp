#pragma once

// Two images of one run must not write outputs of one name, for the later would replace the
// earlier's. Every output of an image is its stem with one of these after it (output_plan.hpp):
//   ".gif"  ".bat"  "_N.gif"  "_N_M.gif"      (N, M numbers as numbered_name writes them)
// so images of different stems in one folder meet only where one stem is the other with "_N" or
// "_N_M" after it, and then only when both files hold the groups and frames that make the name.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "core/walk.hpp"
#include "output/output_plan.hpp"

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

// What the walk over a file reaches, as far as the names of its outputs go. The walk ends where
// it fails, as the conversion would.
OutputShape output_shape(Layout layout, SpriteStream& stream, FrameBuffers& buffers, GivenWidths given_widths);

// What the walk reaches when every frame decodes, as the directories and end words say it
// without a frame decoded (walk_directories): nothing where that is more than
// most_bounded_frames groups and frames.
inline constexpr std::int32_t most_bounded_frames = 1 << 16;
std::optional<OutputShape> output_bound(Layout layout, SpriteStream& stream);

// How the check learns what an image's file holds: shape (output_shape) decodes it; bound
// (output_bound), where it gives one, only reads its directory, and is tried first: what cannot
// clash at the bound cannot clash at all.
struct OutputShapes {
    std::function<OutputShape(std::size_t)> shape;
    std::function<std::optional<OutputShape>(std::size_t)> bound;
};

// Two images (by their index, the earlier first) that would create an output of one name in the
// mode of the run, by the names their output plans give, or nothing. The merge outputs do not
// count: the scripts create them when they are run. The same stem in one folder is refused
// whatever the files hold; for stems that can meet otherwise, shapes tells what an image's file
// holds.
std::optional<std::pair<std::size_t, std::size_t>> first_output_clash(const std::vector<OutputPlace>& places,
                                                                      const OutputShapes& shapes, OutputMode mode);

}  // namespace spritegif

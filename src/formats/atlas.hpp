#pragma once

// The atlas of a sprite sheet, in the JSON-array form that engines' sheet loaders read:
//
//   { "frames": [ { "filename": "0",                       the frame's position, as text
//                   "frame": {"x","y","w","h"},            its place in the sheet
//                   "rotated": false, "trimmed": BOOL,
//                   "spriteSourceSize": {"x","y","w","h"}, the place's part of the frame
//                   "sourceSize": {"w","h"},               the frame's own size
//                   "duration": MS }, ... ],
//     "meta": { "app": "spritegif", "version", "image": FILE NAME, "format": "I8",
//               "size": {"w","h"}, "scale": "1",
//               "frameTags": [ {"name", "from", "to" (inclusive), "direction": "forward"}, ... ],
//               "spritegif": { "layout": "cel"|"cow"|"cl2",
//                              "groups": [ {"tag": NAME} or {"frames": 0}, ... ] } },
//     "animations": { NAME: ["0", "1", ...], ... } }
//
// One tag per animation of the sheet; meta.spritegif.groups lists every group of the file, so
// that the way back restores the groups of no frames where they were.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/sheet.hpp"
#include "core/walk.hpp"

namespace spritegif {

inline constexpr std::int32_t default_delay = 20;  // hundredths of a second

struct AtlasSource {
    Layout layout = Layout::cel;
    std::string image;                // the sheet's file name, without a folder
    std::vector<std::string> names;   // a tag name for each of the layout's animations
    std::int32_t delay = default_delay;
};

// The atlas of a planned sheet, as JSON text ending in a newline. Bytes of a name that are no
// UTF-8 are written as U+FFFD.
std::string write_atlas(const SheetLayout& layout, const AtlasSource& source);

// What is wrong with an atlas. Every error names the field (empty: the document itself) and
// says in its detail what is wrong; one in an entry of frames gives that frame's position too.
enum class AtlasProblem {
    not_json,
    missing_field,
    wrong_type,
    bad_value,           // a number out of its range, no frames, a rotated frame
    outside_sheet,       // a frame's rectangle leaves the sheet
    trim_outside_frame,  // spriteSourceSize is not the frame's size, or leaves sourceSize
    frame_too_big,       // sourceSize holds more places than a sprite frame may
    tag_outside_frames,  // a tag's range is no run of frames
    groups_disagree,     // meta.spritegif.groups does not name the tags in order
    untagged_frame,      // a frame in no tag, so in no group of a grouped file
};

struct AtlasError {
    AtlasProblem problem;
    std::string field;         // where in the JSON, e.g. "frames[3].frame.w"
    std::int64_t frame = -1;   // the frame's position in frames, or -1
    std::string detail;
};

// The error in words for one line, without the atlas's name: "frames[3].frame: ...".
std::string atlas_error_text(const AtlasError& error);

// A group of the way back: a tag's frames, or (tag empty, count 0) a group of no frames.
struct AtlasGroup {
    std::string tag;
    FrameRange frames;
};

struct Atlas {
    std::string image;
    std::vector<SheetCell> frames;
    // The tags in order, with meta.spritegif.groups' groups of no frames in their places.
    std::vector<AtlasGroup> groups;
};

struct AtlasReading {
    Atlas atlas;
    std::optional<AtlasError> error;
};

// Parses and checks an atlas: every field that the way back reads, with its type; each frame's
// trim within its source size and its source size within a sprite frame's limit; each tag's
// range within frames. Rectangles against the sheet are checked by cut_frames.
AtlasReading read_atlas(std::string_view text);

struct CutFrames {
    std::vector<std::vector<Picture>> groups;
    std::optional<AtlasError> error;
};

// The frames of the file to encode, cut out of the sheet's sheet_width x sheet_height indices
// (top row first) and, where trimmed, put back in a frame of their source size (index 0 around
// them). A cel file takes every frame in order as its one group; a grouped file takes the
// atlas's groups, and refuses a frame that is in none.
CutFrames cut_frames(const Atlas& atlas, Layout layout, std::span<const std::uint8_t> sheet,
                     std::int32_t sheet_width, std::int32_t sheet_height);

}  // namespace spritegif

#pragma once

// The way back from a sprite sheet: its atlas (atlas.hpp) names the sheet PNG, beside it, and
// where each frame lies in it; the frames cut out of the sheet become the groups of the file.

#include <cstdint>
#include <string>
#include <vector>

#include "core/palette.hpp"
#include "core/sprite_writer.hpp"
#include "core/walk.hpp"
#include "encoder/colour_map.hpp"

namespace spritegif {

// Whether the file is an atlas: its first byte other than white space is "{", which begins no
// image. Only a regular file can be one; a file that cannot be read is none, and reading it as
// an image says why.
bool is_atlas_file(const std::string& path);

struct AtlasFrames {
    std::string sheet;                          // the sheet's path, for the messages
    std::vector<std::vector<Picture>> groups;   // a cel file's frames are one
    std::int64_t changed = 0;                   // pixels mapped to the nearest colour
};

// The frames of the atlas at path for a file of the layout, the sheet read by index where its
// colour table is the palette and mapped by the rules otherwise. An atlas that is wrong fails
// with "bad atlas <path>: <what is wrong>"; the sheet fails as an image does.
AtlasFrames read_atlas_frames(const std::string& path, Layout layout, const Palette& colours, const ColourRules& rules);

}  // namespace spritegif

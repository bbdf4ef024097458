#pragma once

// Pictures drawn as text, and a palette of distinct colours, for the tests and the fuzz seeds.

#include <string_view>
#include <vector>

#include "core/sprite_writer.hpp"

namespace spritegif {

// A picture drawn as text rows, top row first: '.' is index 0 and any other character stands
// for the index that `legend` gives it ("#" -> 1 by default), or for its own code.
Picture draw(const std::vector<std::string_view>& rows, std::string_view legend = "#");

// A gem 9 pixels wide and 7 high, of indices 1 to 3. Its rows begin and end transparent, so the
// CEL breaks give the width 9, and only at 9 does the shape line up in columns for the CL2
// overlap (its length 63 has one smaller candidate, 7).
Picture gem_picture();

// 768 bytes that give every index a colour of its own.
Bytes distinct_palette();

}  // namespace spritegif

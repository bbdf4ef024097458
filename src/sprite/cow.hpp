#pragma once

#include <cstdio>
#include <string_view>

namespace spritegif {

// Converts a grouped CEL file: a chain of groups from offset 32, each a frame directory with its
// CEL frames, each group ending where the next begins. Every frame carries its number, also in a
// group of one frame, so that the group's merge line finds it.
void convert_grouped_cel_file(std::FILE* sprite_stream, std::string_view base_name);

}  // namespace spritegif

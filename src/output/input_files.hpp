#pragma once

#include <cstdio>
#include <string>

namespace spritegif {

// The files that the conversion reads, the palette and the sprite file. No output is created
// over one of them, by whatever name or link it is reached.
void protect_input_file(std::FILE* stream);
bool is_input_file(const std::string& path);

}  // namespace spritegif

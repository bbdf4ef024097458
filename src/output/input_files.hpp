#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace spritegif {

// The files that the run reads, the palette and the sprite files. No output is created over one
// of them, by whatever name or link it is reached. Called from any thread.
void protect_input_file(std::FILE* stream);
void protect_input_file(const std::optional<FileIdentity>& identity);
bool is_input_file(const std::string& path);

}  // namespace spritegif

#pragma once

// What the POSIX implementation files share beyond platform.hpp.

#include <string>

namespace spritegif::posix {

// Creates or empties the file and returns a write descriptor (close-on-exec) or -1. An existing
// FIFO without a reader gives -1 at once instead of waiting for one.
int create_file_descriptor(const std::string& path);

}  // namespace spritegif::posix

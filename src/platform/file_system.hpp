#pragma once

#include <cstdio>

namespace spritegif {

// Opens descriptors 0, 1 and 2 on the null device where they are closed, so that no file of
// ours can become standard error and receive the report lines. False when that cannot be done.
bool reopen_closed_standard_descriptors();

// A binary read stream on the file, or nullptr when it cannot be opened or is a directory.
std::FILE* open_file_for_reading(const char* path);
// Likewise, but only for a regular file: a FIFO, a device, a socket or a terminal gives nullptr,
// and the open never waits for a FIFO's writer.
std::FILE* open_regular_file_for_reading(const char* path);

}  // namespace spritegif

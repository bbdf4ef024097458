#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace spritegif {

// Opens descriptors 0, 1 and 2 on the null device where they are closed, so that no file of
// ours can become standard error and receive the report lines. False when that cannot be done.
bool reopen_closed_standard_descriptors();

// A binary read stream on the file, or nullptr when it cannot be opened or is a directory.
std::FILE* open_file_for_reading(const char* path);
// Likewise, but only for a regular file: a FIFO, a device, a socket or a terminal gives nullptr,
// and the open never waits for a FIFO's writer.
std::FILE* open_regular_file_for_reading(const char* path);

// Creates or empties the file and returns a write descriptor (close-on-exec) or -1. An existing
// FIFO without a reader gives -1 at once instead of waiting for one.
int create_file_descriptor(const std::string& path);
// The same as a binary write stream, or nullptr.
std::FILE* create_file_for_writing(const std::string& path);

// Which file a name or a stream stands for: equal for two names of one file, links included.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identity_of(std::FILE* stream);
// Nothing when no file goes by the name.
std::optional<FileIdentity> identity_of_path(const std::string& path);

}  // namespace spritegif

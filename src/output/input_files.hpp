#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace spritegif {

// The files that a run reads, the palette and the sprite files: no output is created over one of
// them, by whatever name or link it is reached. The driver fills it and gives it to the writers;
// images converted at once add theirs as they open, so any thread may call it.
class InputFiles {
public:
    void protect(std::FILE* stream);
    void protect(const std::optional<FileIdentity>& identity);
    bool contains(const std::string& path) const;
    bool contains(const FileIdentity& identity) const;

private:
    mutable std::mutex mutex_;
    std::vector<FileIdentity> files_;
};

}  // namespace spritegif

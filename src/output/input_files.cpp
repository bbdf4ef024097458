/*
 * Keeps a locked list of file identities and tells whether a path or an identity is on it,
 * comparing identities and not names.
 */
#include "output/input_files.hpp"

#include <algorithm>

namespace spritegif {

void InputFiles::protect(std::FILE* stream) { protect(identity_of(stream)); }

void InputFiles::protect(const std::optional<FileIdentity>& identity) {
    if (!identity) return;
    const std::lock_guard lock(mutex_);
    files_.push_back(*identity);
}

bool InputFiles::contains(const std::string& path) const {
    // A path that yields no identity counts as not contained.
    const auto identity = identity_of_path(path);
    return identity && contains(*identity);
}

bool InputFiles::contains(const FileIdentity& identity) const {
    const std::lock_guard lock(mutex_);
    return std::find(files_.begin(), files_.end(), identity) != files_.end();
}

}  // namespace spritegif

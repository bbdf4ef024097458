#include "output/input_files.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/platform.hpp"

namespace spritegif {

namespace {

// The palette and the images of the run; images converted at once add theirs as they open.
std::mutex input_files_mutex;
std::vector<FileIdentity> input_files;

}  // namespace

void protect_input_file(std::FILE* stream) { protect_input_file(identity_of(stream)); }

void protect_input_file(const std::optional<FileIdentity>& identity) {
    if (!identity) return;
    const std::lock_guard lock(input_files_mutex);
    input_files.push_back(*identity);
}

bool is_input_file(const std::string& path) {
    const auto identity = identity_of_path(path);
    const std::lock_guard lock(input_files_mutex);
    return identity && std::find(input_files.begin(), input_files.end(), *identity) != input_files.end();
}

}  // namespace spritegif

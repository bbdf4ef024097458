#include "output/input_files.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/platform.hpp"

namespace spritegif {

namespace {

constexpr std::size_t input_file_capacity = 2;  // the palette and the sprite file
std::array<FileIdentity, input_file_capacity> input_files{};
std::size_t input_file_count = 0;

}  // namespace

void protect_input_file(std::FILE* stream) { protect_input_file(identity_of(stream)); }

void protect_input_file(const std::optional<FileIdentity>& identity) {
    if (identity && input_file_count < input_file_capacity) input_files[input_file_count++] = *identity;
}

bool is_input_file(const std::string& path) {
    const auto identity = identity_of_path(path);
    return identity && std::find(input_files.begin(), input_files.begin() + static_cast<std::ptrdiff_t>(input_file_count),
                                 *identity) != input_files.begin() + static_cast<std::ptrdiff_t>(input_file_count);
}

}  // namespace spritegif

#include "core/palette.hpp"

#include <algorithm>

namespace spritegif {

Palette palette_from_bytes(std::span<const std::uint8_t> bytes) {
    Palette colours{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), colours.size()), colours.begin());
    return colours;
}

}  // namespace spritegif

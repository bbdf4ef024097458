#pragma once

// The palette that the image fuzz targets read with, whose colours their seeds and corpora are
// made of: entry i is (i, 255 - i, 37 i mod 256), every entry a colour of its own.

#include <cstddef>
#include <cstdint>

#include "core/palette.hpp"

namespace test_support {

inline spritegif::Palette corpus_palette() {
    spritegif::Palette colours{};
    for (std::size_t entry = 0; entry < spritegif::palette_entries; ++entry) {
        colours[entry * 3] = static_cast<std::uint8_t>(entry);
        colours[entry * 3 + 1] = static_cast<std::uint8_t>(255 - entry);
        colours[entry * 3 + 2] = static_cast<std::uint8_t>(entry * 37 & 0xFF);
    }
    return colours;
}

}  // namespace test_support

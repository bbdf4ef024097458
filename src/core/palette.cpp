#include "core/palette.hpp"

#include <cstdio>

#include "fatal/fatal.hpp"

namespace spritegif {

LoadedPalette load_palette(const std::string& path, MessageDetail detail) {
    const auto opened = open_file_for_reading(path);
    if (!opened) {
        if (detail == MessageDetail::plain) fail("can't open palette\n");
        fail("can't open palette %s: %s\n", path.c_str(), opened.reason().c_str());
    }
    std::FILE* const file = *opened;
    LoadedPalette palette{};
    palette.file = identity_of(file);
    std::fread(palette.colours.data(), 1, palette.colours.size(), file);
    std::fclose(file);
    return palette;
}

}  // namespace spritegif

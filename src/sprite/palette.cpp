/*
 * Reads a palette's colour bytes and its file's identity through one open stream.
 */
#include "sprite/palette.hpp"

#include <cstdio>

#include "fatal/fatal.hpp"

namespace spritegif {

LoadedPalette load_palette(const std::string& path) {
    std::FILE* file = open_file_for_reading(path);
    if (file == nullptr) fail("can't open palette\n");
    LoadedPalette palette{};
    palette.file = identity_of(file);
    // A shorter file leaves the places past its end as initialised above.
    std::fread(palette.colours.data(), 1, palette.colours.size(), file);
    std::fclose(file);
    return palette;
}

}  // namespace spritegif

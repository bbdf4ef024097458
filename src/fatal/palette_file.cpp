#include "fatal/palette_file.hpp"

#include <cstdio>

namespace spritegif {

LoadedPalette load_palette(const std::string& path, MessageDetail detail) {
    const SystemResult<std::FILE*> opened = open_file_for_reading(path);
    if (!opened) {
        if (detail == MessageDetail::plain) fail("can't open palette\n");
        fail("can't open palette %s: %s\n", path.c_str(), opened.reason().c_str());
    }
    std::FILE* const file = *opened;
    Palette bytes{};
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    LoadedPalette palette{palette_from_bytes(std::span{bytes}.first(got)), identity_of(file)};
    std::fclose(file);
    return palette;
}

}  // namespace spritegif

#include "fatal/palette_file.hpp"

#include <cstdio>

namespace spritegif {

LoadedPalette load_palette(const std::string& path, MessageDetail detail) {
    std::FILE* file = open_file_for_reading(path);
    if (file == nullptr) {
        if (detail == MessageDetail::plain) fail("can't open palette\n");
        fail("can't open palette %s: %s\n", path.c_str(), last_failure_reason().c_str());
    }
    Palette bytes{};
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    LoadedPalette palette{palette_from_bytes(std::span{bytes}.first(got)), identity_of(file)};
    std::fclose(file);
    return palette;
}

}  // namespace spritegif

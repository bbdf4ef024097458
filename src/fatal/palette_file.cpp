#include "fatal/palette_file.hpp"

#include <cstdio>
#include <vector>

namespace spritegif {

namespace {

// More than any text palette of 256 colours takes, names and comments included: a file past it
// (/dev/zero, say) is a raw palette, read no further.
constexpr std::size_t most_palette_bytes = std::size_t{1} << 20;

// Up to `most` bytes of the file, from where it stands.
std::vector<std::uint8_t> read_up_to(std::FILE* file, std::size_t most) {
    std::vector<std::uint8_t> bytes(most);
    std::size_t got = 0;
    while (got < most) {
        const std::size_t read = std::fread(bytes.data() + got, 1, most - got, file);
        if (read == 0) break;
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

std::string size_warning(const std::string& path, std::size_t size) {
    const std::string what = size < palette_size ? "the missing colours are black" : "the bytes past 768 are not read";
    const std::string bytes = size > most_palette_bytes ? "over " + std::to_string(most_palette_bytes) : std::to_string(size);
    return path + ": " + bytes + " bytes, not " + std::to_string(palette_size) + ": " + what + "\n";
}

}  // namespace

LoadedPalette load_palette(const std::string& path, MessageDetail detail, PaletteKinds kinds) {
    const SystemResult<std::FILE*> opened = open_file_for_reading(path);
    if (!opened) {
        if (detail == MessageDetail::plain) fail("can't open palette\n");
        fail("can't open palette %s: %s\n", path.c_str(), opened.reason().c_str());
    }
    std::FILE* const file = *opened;
    const std::optional<FileIdentity> identity = identity_of(file);
    if (kinds == PaletteKinds::raw) {
        Palette bytes{};
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return {palette_from_bytes(std::span{bytes}.first(got)), identity, {}};
    }
    // One byte past the most tells a file that is longer.
    const std::vector<std::uint8_t> bytes = read_up_to(file, most_palette_bytes + 1);
    std::fclose(file);
    try {
        const ReadPalette palette = read_palette(bytes);
        const bool odd_size = palette.kind == PaletteKind::raw && bytes.size() != palette_size;
        return {palette.colours, identity, odd_size ? size_warning(path, bytes.size()) : std::string{}};
    } catch (const PaletteFailure& failure) {
        fail("bad palette %s: line %s: %s\n", path.c_str(), std::to_string(failure.line).c_str(), failure.reason.c_str());
    }
}

}  // namespace spritegif

/*
 * Reads a sprite sheet back into frames of palette indices. One test peeks at a file's first bytes
 * to tell an atlas from an image; the reading itself then opens the file afresh. Atlas text is
 * parsed first, as it names the sheet; the sheet is mapped to the palette as one picture, and the
 * frames are cut out of that. A parse error and a cut error end in the same message.
 */
#include "encoder/atlas_input.hpp"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "encoder/image_input.hpp"
#include "fatal/fatal.hpp"
#include "formats/atlas.hpp"
#include "platform/platform.hpp"

namespace spritegif {

namespace {

// unique_ptr skips the deleter for a null pointer, so a File may hold the null of a failed open.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void refuse_atlas(const std::string& path, const AtlasError& error) {
    fail("bad atlas %s: %s\n", path.c_str(), atlas_error_text(error).c_str());
}

std::string text_of(const std::string& path) {
    const SystemResult<std::FILE*> opened = open_file_for_reading(path);
    const File file{opened ? *opened : nullptr};
    if (!file) fail("can't read atlas %s: can't open it\n", path.c_str());
    std::string text;
    char block[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file.get());
        text.append(block, got);
        // A short block means the end or a read error; ferror after the loop tells which.
        if (got < sizeof block) break;
    }
    if (std::ferror(file.get()) != 0) fail("can't read atlas %s: can't read it\n", path.c_str());
    return text;
}

// Names are UTF-8 on every platform, and "/" parts them in what we say.
std::filesystem::path path_of(const std::string& name) { return std::u8string(name.begin(), name.end()); }

// The sheet is named relative to the atlas's folder, as engines' loaders take it.
std::string sheet_path(const std::string& atlas_path, const std::string& image) {
    // With atlas "out/a.json" and image "a.png" this gives "out/a.png"; an atlas without a folder
    // gives plain "a.png".
    const std::u8string joined = (path_of(atlas_path).parent_path() / path_of(image)).generic_u8string();
    return {joined.begin(), joined.end()};
}

}  // namespace

bool is_atlas_file(const std::string& path) {
    // A pipe or a device would lose what is read of it here.
    if (path == standard_input_path) return false;
    const SystemResult<std::FILE*> opened = open_regular_file_for_reading(path);
    if (!opened) return false;
    const File file{*opened};
    int byte = 0;
    while ((byte = std::getc(file.get())) != EOF && std::isspace(byte) != 0) {
    }
    // An empty or all-blank file leaves EOF here, so it is no atlas.
    return byte == '{';
}

AtlasFrames read_atlas_frames(const std::string& path, Layout layout, const Palette& colours, const ColourRules& rules) {
    const AtlasReading reading = read_atlas(text_of(path));
    if (reading.error) refuse_atlas(path, *reading.error);
    AtlasFrames frames;
    frames.sheet = sheet_path(path, reading.atlas.image);
    std::optional<Picture> sheet;
    // The whole sheet is mapped, so pixels outside every frame count in changed too, and a colour
    // refused there fails the atlas.
    read_sheet_image(frames.sheet, colours,
                     [&](const InputImage& image) { sheet = map_to_palette(image, colours, rules, frames.changed); });
    CutFrames cut = cut_frames(reading.atlas, layout, sheet->pixels, sheet->width, sheet->height);
    if (cut.error) refuse_atlas(path, *cut.error);
    frames.groups = std::move(cut.groups);
    return frames;
}

}  // namespace spritegif

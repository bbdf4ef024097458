#pragma once

#include <optional>
#include <string>

#include "core/palette.hpp"
#include "fatal/fatal.hpp"
#include "platform/platform.hpp"

namespace spritegif {

struct LoadedPalette {
    Palette colours;
    std::optional<FileIdentity> file;  // which file it was read from, where the system says
    // A whole line ("\n" included) that the caller writes before it goes on, or empty: a raw
    // palette of another size than 768 bytes.
    std::string warning;
};

// Which palette files are read: raw ones alone, as the three-argument form always read them,
// or every kind that core/palette.hpp knows.
enum class PaletteKinds { raw, any };

// Any readable file but a directory, which would give a black palette without a word; a pipe
// will do, as the file is read once, in order. Of a raw palette only the first 768 bytes count:
// a short file leaves the remaining entries black. Fails with "can't open palette", with
// reasons "can't open palette PATH: WHY"; of any kind, a text palette that cannot be read fails
// with "bad palette PATH: line N: WHAT", and a raw one of another size than 768 bytes gives
// the warning "PATH: N bytes, not 768: ...".
LoadedPalette load_palette(const std::string& path, MessageDetail detail = MessageDetail::plain,
                           PaletteKinds kinds = PaletteKinds::raw);

}  // namespace spritegif

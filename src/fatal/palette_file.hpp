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
};

// Any readable file but a directory, which would give a black palette without a word; a pipe
// will do, as only the first 768 bytes are read, in order. A short file leaves the remaining
// entries black. Fails with "can't open palette", with reasons "can't open palette PATH: WHY".
LoadedPalette load_palette(const std::string& path, MessageDetail detail = MessageDetail::plain);

}  // namespace spritegif

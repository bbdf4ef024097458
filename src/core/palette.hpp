#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fatal/fatal.hpp"
#include "platform/platform.hpp"

namespace spritegif {

// Palette file: 256 entries of red, green, blue bytes, nothing else. The frames' indices select
// its entries.
inline constexpr std::size_t palette_entries = 256;
inline constexpr std::size_t palette_entry_size = 3;
inline constexpr std::size_t palette_size = palette_entries * palette_entry_size;
using Palette = std::array<std::uint8_t, palette_size>;

struct LoadedPalette {
    Palette colours;
    std::optional<FileIdentity> file;  // which file it was read from, where the system says
};

// Any readable file but a directory, which would give a black palette without a word; a pipe
// will do, as only the first 768 bytes are read, in order. A short file leaves the remaining
// entries black. Fails with "can't open palette", with reasons "can't open palette PATH: WHY".
LoadedPalette load_palette(const std::string& path, MessageDetail detail = MessageDetail::plain);

}  // namespace spritegif

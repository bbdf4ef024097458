#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace spritegif {

// Palette file: 256 entries of red, green, blue bytes, nothing else. The frames' indices select
// its entries.
inline constexpr std::size_t palette_entries = 256;
inline constexpr std::size_t palette_entry_size = 3;
inline constexpr std::size_t palette_size = palette_entries * palette_entry_size;
using Palette = std::array<std::uint8_t, palette_size>;

// The palette of a palette file's bytes: the first palette_size of them; what a shorter file
// leaves out stays black.
Palette palette_from_bytes(std::span<const std::uint8_t> bytes);

}  // namespace spritegif

#pragma once

#include <cstdint>

// One fuzz input: a layout byte, then the sprite file's bytes.
//   byte 0     layout: its value modulo 3 picks cel (0), cow (1) or cl2 (2)
//   byte 1..   the whole sprite file
namespace sprite_fuzz {

enum class Layout : std::uint8_t { cel = 0, cow = 1, cl2 = 2 };
inline constexpr std::uint8_t layout_count = 3;

inline Layout layout_of(std::uint8_t selector) { return static_cast<Layout>(selector % layout_count); }

}  // namespace sprite_fuzz

#pragma once

// The bytes that introduce and mark a GIF's blocks, as the writer puts them and the reader
// takes them.

#include <cstdint>

namespace spritegif::gif_blocks {

inline constexpr std::uint8_t extension_introducer = 0x21;
inline constexpr std::uint8_t image_separator = 0x2C;
inline constexpr std::uint8_t trailer = 0x3B;

// The graphic control extension: its size byte, then packed flags (disposal method in bits
// 2..4, transparency in bit 0), the delay and the transparent index.
inline constexpr std::uint8_t graphic_control_label = 0xF9;
inline constexpr std::uint8_t graphic_control_size = 4;
inline constexpr std::uint8_t transparent_flag = 0x01;
inline constexpr unsigned disposal_shift = 2;

}  // namespace spritegif::gif_blocks

#pragma once

// Palettes: 256 colours, red, green, blue, which the frames' indices select. They come in four
// kinds of file, told apart by their first line or their size:
//   raw        768 bytes, the 256 triples one after the other, nothing else
//   JASC-PAL   text: "JASC-PAL", "0100", the colour count, then one line "R G B" per colour
//   GIMP       text: "GIMP Palette", then "Name:" and "Columns:" lines, "#" comments, blank
//              lines and one line "R G B [name]" per colour
//   ACT        772 bytes: the 768 of a raw palette, the count of colours used (be16) and the
//              transparent index (be16); at 768 bytes it is a raw palette
// Text lines end in LF or CR LF; numbers are decimal, 0 to 255, parted by blanks or tabs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace spritegif {

inline constexpr std::size_t palette_entries = 256;
inline constexpr std::size_t palette_entry_size = 3;
inline constexpr std::size_t palette_size = palette_entries * palette_entry_size;
using Palette = std::array<std::uint8_t, palette_size>;

inline constexpr std::size_t act_trailer_size = 4;  // the count and the transparent index
inline constexpr std::size_t act_size = palette_size + act_trailer_size;

// The palette of a raw palette file's bytes: the first palette_size of them; what a shorter file
// leaves out stays black.
Palette palette_from_bytes(std::span<const std::uint8_t> bytes);

enum class PaletteKind { raw, jasc, gimp, act };

struct ReadPalette {
    Palette colours{};
    PaletteKind kind = PaletteKind::raw;
};

// A text palette that cannot be read: the line (from 1) and what is wrong there, without a line
// end ("3 numbers of 0 to 255 wanted").
struct PaletteFailure {
    std::size_t line = 0;
    std::string reason;
};

// The palette of a palette file of any kind, whole in bytes. A raw palette is read as
// palette_from_bytes reads it, whatever its size. Text palettes and an ACT's used colours fill
// the palette from entry 0; the entries they leave out are black. An ACT's transparent index is
// not read: index 0 is the transparent one. A text palette that cannot be read throws
// PaletteFailure.
ReadPalette read_palette(std::span<const std::uint8_t> bytes);

}  // namespace spritegif

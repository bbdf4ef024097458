#pragma once

// The LZW image data of a GIF, with a minimum code size of 8: pixels are palette indices, the
// codes grow from 9 to 12 bits, a clear code restarts a full table.
//
//   1 byte      minimum code size (8)
//   sub-blocks  a length byte of 1..255, then as many bytes of the code stream
//   1 byte      0, the block terminator
//
// The code stream begins with a clear code and ends with the end-of-information code; codes are
// packed from the lowest bit of each byte up.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace spritegif {

inline constexpr std::uint8_t lzw_minimum_code_size = 8;
inline constexpr std::uint32_t lzw_clear_code = 1u << lzw_minimum_code_size;  // 256
inline constexpr std::uint32_t lzw_end_code = lzw_clear_code + 1;              // 257
inline constexpr std::uint32_t lzw_first_free_code = lzw_clear_code + 2;       // 258
inline constexpr int lzw_longest_code_bits = 12;
inline constexpr std::uint32_t lzw_table_size = 1u << lzw_longest_code_bits;  // 4096 codes
inline constexpr std::size_t gif_sub_block_size = 255;

// Holds the string table between frames and images, so that a frame costs no allocation: one
// encoder per thread, kept for every frame it encodes. The table is never cleared, not even when
// it is made: each frame starts with a reset of the next free code alone.
class LzwEncoder {
public:
    LzwEncoder();

    // Appends the image data of a frame of width x height palette indices to out. Row 0 of the
    // raster is the bottom row of the picture: the rows go out from raster row height - 1 down
    // to 0, as a GIF stores them, top first. A raster of fewer than width x height bytes is the
    // caller's fault: std::invalid_argument.
    void encode(std::span<const std::uint8_t> raster, std::size_t width, std::size_t height,
                std::vector<std::uint8_t>& out);

private:
    // The string of a code is the string of its prefix code followed by one byte; its key is
    // prefix << 8 | byte. child_[key] is the code last given to that key. It is current only
    // when it is below the next free code and key_[code] gives the key back, so a clear code
    // needs no more than a reset of the next free code: what a stale entry points at has since
    // been given another key, or lies past the codes in use. Whatever child_ holds is therefore
    // harmless, so it comes from calloc, whose fresh pages the system maps in only when touched;
    // a frame of few colours touches few of its 2 MiB.
    struct FreeTable {
        void operator()(std::uint16_t* table) const { std::free(table); }
    };
    std::unique_ptr<std::uint16_t[], FreeTable> child_;
    std::array<std::uint32_t, lzw_table_size> key_;
};

}  // namespace spritegif

#pragma once

// The LZW image data of a GIF. Pixels are palette indices below 2^m, m the minimum code size
// (2 to 8): codes 0 .. 2^m - 1 are the single indices, 2^m the clear code, 2^m + 1 the end of
// information, and the codes grow from m + 1 to 12 bits; a clear code restarts a full table.
//
//   1 byte      minimum code size m
//   sub-blocks  a length byte of 1..255, then as many bytes of the code stream
//   1 byte      0, the block terminator
//
// The code stream begins with a clear code and ends with the end-of-information code; codes are
// packed from the lowest bit of each byte up.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace spritegif {

// A reader takes no minimum code size below 2, and a byte holds no index past 2^8 - 1.
inline constexpr std::uint8_t lzw_least_minimum_code_size = 2;
inline constexpr std::uint8_t lzw_most_minimum_code_size = 8;
inline constexpr int lzw_longest_code_bits = 12;
inline constexpr std::uint32_t lzw_table_size = 1u << lzw_longest_code_bits;  // 4096 codes
inline constexpr std::size_t gif_sub_block_size = 255;

// Holds the string table between frames and images, so that a frame costs no allocation: one
// encoder per thread, kept for every frame it encodes.
class LzwEncoder {
public:
    LzwEncoder();

    // Appends the image data of a frame of width x height palette indices, each below
    // 2^minimum_code_size, to out. Row 0 of the raster is the bottom row of the picture: the rows
    // go out from raster row height - 1 down to 0, as a GIF stores them, top first. A raster of
    // fewer than width x height bytes, or a minimum code size outside 2..8, is the caller's
    // fault: std::invalid_argument. An index past 2^minimum_code_size - 1 makes codes that no
    // reader takes for it.
    void encode(std::span<const std::uint8_t> raster, std::size_t width, std::size_t height,
                std::uint8_t minimum_code_size, std::vector<std::uint8_t>& out);

private:
    // The string of a code is the string of its prefix code followed by one byte; its key is
    // prefix << 8 | byte. The strings in use are a hash table of their codes, each slot a code
    // or 0 for an empty one (no string has code 0: codes handed out start past the end code),
    // and keys_[code] the key that the code was given to. Four times as many slots as codes
    // keep the probes short, and the 48 KiB stay in a core's own cache: a table indexed by every
    // possible key (2 MiB) is shared cache's worth per thread, and several threads at once then
    // wait on memory.
    std::vector<std::uint16_t> slots_;
    std::vector<std::uint32_t> keys_;
    // The slots filled since the table was last emptied, so that a small frame empties only
    // those.
    std::vector<std::uint16_t> filled_;
    std::size_t filled_count_ = 0;

    void empty_table();
};

}  // namespace spritegif

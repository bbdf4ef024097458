#pragma once

// GIFs read front to back from a stream of bytes, record by record, each image's rows decoded as
// they are asked for: the reader holds the current sub-block and the LZW table, never an image,
// so memory stays the same whatever sizes a file declares. The parts, in file order, numbers
// little-endian u16:
//
//   header          "GIF" and a version of 3 bytes ("87a", "89a"; any is taken)
//   logical screen  width, height, flags (0x80 a global colour table of 2^((flags & 7) + 1)
//                   entries follows), background index, pixel aspect
//   colour table    red, green, blue per entry
//   records, each behind a byte that says which:
//     0x21 extension  a label, then sub-blocks: a length byte of 1..255 and as many bytes, up to
//                     an empty one. Label 0xF9, graphic control: a first sub-block of 4 bytes,
//                     flags (disposal << 2 | 0x01 transparent), delay, transparent index.
//     0x2C image      left, top, width, height, flags (0x80 a local colour table as above,
//                     0x40 interlaced), the local colour table, the minimum code size (0..8),
//                     then the LZW data in sub-blocks up to an empty one
//     0x3B trailer
//
// Damaged files read as they read through giflib, which the encoder read them with before: the
// tests hold this reader against it on every GIF they have.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/byte_stream.hpp"
#include "formats/gif_lzw.hpp"

namespace spritegif {

inline constexpr std::size_t gif_most_colours = 256;
inline constexpr std::uint8_t gif_largest_code_size = 8;

enum class GifReadError {
    not_a_gif,          // the first bytes are not "GIF"
    cut_short,          // the bytes end before the trailer
    unknown_record,     // a record behind a byte that is no extension, image or trailer (byte)
    code_size_too_big,  // an image's minimum code size over gif_largest_code_size (byte)
    data_cut_short,     // an image's data end, or give the end code, before its last pixel
    damaged_data,       // a code that stands for no string
};

struct GifReadFailure {
    GifReadError error;
    std::uint8_t byte = 0;
};

struct GifColourTable {
    std::size_t count = 0;  // 0: none
    std::array<std::uint8_t, 3 * gif_most_colours> colours{};  // red, green, blue per entry
};

struct GifScreen {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    GifColourTable colour_table;
    std::uint8_t background = 0;
};

inline constexpr std::uint8_t gif_dispose_to_background = 2;
inline constexpr std::uint8_t gif_dispose_to_previous = 3;

// What the graphic control before an image says: the last one of 4 bytes since the image before.
struct GifControl {
    std::uint8_t disposal = 0;  // 0..7: 0 and 1 leave the image, gif_dispose_to_* as named
    std::uint16_t delay = 0;    // hundredths of a second
    std::optional<std::uint8_t> transparent;
};

struct GifImage {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool interlaced = false;
    GifColourTable colour_table;  // the local one
    GifControl control;
};

// Reads a GIF from bytes, which it reads no further than the trailer. Every call fails by
// throwing GifReadFailure.
class GifReader {
public:
    // Reads the header and the logical screen.
    explicit GifReader(ByteStream& bytes);

    const GifScreen& screen() const { return screen_; }

    // Reads on to the next image, passing extensions over: true at an image, whose header
    // read_image then reads, false at the trailer. What the image before left of its data is
    // passed over undecoded.
    bool next_image();
    // The image's header, up to and with its minimum code size.
    const GifImage& read_image();
    // Decodes the image's next row, row.size() its width, and says which row it is: an
    // interlaced image stores every 8th row from row 0, then every 8th from row 4, every 4th
    // from row 2 and every 2nd from row 1. After the last row the rest of the data is passed
    // over.
    std::uint16_t read_row(std::span<std::uint8_t> row);

private:
    std::uint8_t read_byte();
    std::uint16_t read_u16();
    void read_exactly(std::span<std::uint8_t> into);
    void read_colour_table(std::uint8_t flags, GifColourTable& table);
    void read_extension();
    void skip_sub_blocks();
    std::uint8_t next_data_byte();
    std::uint32_t read_code();
    void start_codes();
    void decode(std::span<std::uint8_t> out);

    ByteStream& bytes_;
    GifScreen screen_;
    GifImage image_;
    GifControl control_;

    // Where the image being read is.
    bool image_open_ = false;  // its data not yet passed over to the end
    std::uint64_t rows_left_ = 0;
    std::uint32_t pass_ = 0;
    std::uint32_t next_row_ = 0;

    // The sub-block being read.
    std::array<std::uint8_t, gif_sub_block_size> block_{};
    std::size_t block_size_ = 0;
    std::size_t block_at_ = 0;

    // The LZW decoder. A code's string is its prefix code's string and its suffix byte; codes
    // below the clear code are single bytes. Codes from the end code + 1 up to free_ are in the
    // table, the others are not.
    std::uint32_t code_size_ = 0;
    std::uint32_t clear_code_ = 0;
    std::uint32_t free_ = 0;
    std::uint32_t last_code_ = 0;
    // How many codes have been read since the table was cleared, from which the code width
    // grows: counted on to lzw_table_size + 1 and no further.
    std::uint32_t running_ = 0;
    std::uint32_t code_bits_ = 0;
    std::uint32_t code_limit_ = 0;
    std::uint32_t bits_ = 0;
    std::uint32_t bit_count_ = 0;
    std::array<std::uint16_t, lzw_table_size> prefix_{};
    std::array<std::uint8_t, lzw_table_size> suffix_{};
    // A string is traced from its last byte back; what of it the row had no room for waits here
    // for the next row, last byte first.
    std::array<std::uint8_t, lzw_table_size> stack_{};
    std::size_t stacked_ = 0;
};

}  // namespace spritegif

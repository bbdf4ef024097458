#pragma once

// PNG files read as they stream: the chunks one at a time, the image data inflated row by row
// as it comes, so that memory holds the image asked for and two rows, whatever the file claims.
// Every number is a big-endian u32 unless said otherwise.
//
//   signature   0x89 'P' 'N' 'G' 0x0D 0x0A 0x1A 0x0A
//   chunk       length (of the data, at most 2^31 - 1), type (4 bytes), data, CRC-32 of type
//               and data. Bit 5 of the type's first byte clear: critical, known or refused;
//               set: ancillary, skipped unless read below.
//   IHDR        first, 13 bytes: width, height (1 to 2^31 - 1), bit depth u8, colour type u8,
//               compression u8 (0), filter method u8 (0), interlace u8 (0 none, 1 Adam7)
//                 colour type 0 grey          bit depths 1 2 4 8 16
//                             2 RGB                      8 16
//                             3 palette                  1 2 4 8
//                             4 grey, alpha              8 16
//                             6 RGB, alpha               8 16
//   PLTE        1 to 256 entries of red, green, blue u8; at most 2^depth for colour type 3,
//               which must have one before its image data. Before tRNS; a later one replaces;
//               one after the image data colours nothing but is held to the same rules.
//   tRNS        colour type 3: an alpha u8 per entry from 0, at most one per entry;
//               0: the grey sample u16 that is transparent; 2: red, green, blue u16.
//               Only the first before the image data counts, and one that breaks these rules
//               is passed over, as ancillary chunks are.
//   acTL        an animation: the default image is only its first frame.
//   IDAT        consecutive chunks, together one zlib stream of the rows: each a filter byte
//               (0 none, 1 sub, 2 up, 3 average, 4 Paeth) then the pixels, packed from the most
//               significant bit below 8 bits, most significant byte first at 16. Adam7 stores
//               seven passes of such rows, each a sub-image of every dx-th pixel of every dy-th
//               row; a pass without pixels has no rows. Past the last row the stream is
//               checked only as far as the IDAT at hand holds it and no pixel is made: its
//               end and check value when they come there.
//   IEND        last, empty.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/byte_stream.hpp"

struct z_stream_s;

namespace spritegif {

inline constexpr std::uint32_t png_largest_side = 0x7FFFFFFF;
inline constexpr std::size_t png_chunk_type_size = 4;

enum class PngColourType : std::uint8_t { grey = 0, rgb = 2, palette = 3, grey_alpha = 4, rgba = 6 };

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 0;
    PngColourType colour_type = PngColourType::grey;
    bool interlaced = false;
};

enum class PngError {
    cut_short,               // the stream ends before IEND does
    bad_signature,
    no_header,               // the first chunk is not an IHDR of 13 bytes
    bad_width,               // value: the width
    bad_height,              // value: the height
    bad_colour_type,         // value: the colour type
    bad_bit_depth,           // value: the bit depth, for the colour type in the header
    bad_compression_method,  // value: the method
    bad_filter_method,       // value: the method
    bad_interlace_method,    // value: the method
    bad_chunk_length,        // chunk, value: its length (over 2^31 - 1, or IEND's not 0)
    bad_crc,                 // chunk
    misplaced_chunk,         // chunk: a second IHDR, IEND before the image data, PLTE after tRNS
    unknown_critical_chunk,  // chunk
    bad_palette_length,      // value: PLTE's length
    no_palette,              // a paletted image's data come before any PLTE
    image_data_short,        // the image data end before the last row
    damaged_image_data,      // the zlib stream is damaged
    bad_filter_type,         // value: the row's filter byte
};

struct PngFailure {
    PngError error;
    std::array<std::uint8_t, png_chunk_type_size> chunk{};  // the chunk's type where one applies
    std::uint32_t value = 0;
};

// How the pixels are given, top row first.
enum class PngPixels {
    // One byte a pixel: its palette index as stored (colour type 3 only).
    indices,
    // Red, green, blue, alpha: grey spread to all three, fewer bits than 8 scaled up to the
    // whole range, 16 bits rounded to the nearest of 8, tRNS applied (alpha 0 where a sample is
    // the transparent one; a palette entry's alpha from it), an index past the palette black.
    rgba8,
};

class PngReader {
public:
    explicit PngReader(ByteStream& in);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // The steps, in this order; each throws a PngFailure at what it refuses.
    // The signature and IHDR.
    const PngHeader& read_header();
    // The chunks up to the first IDAT.
    void read_to_image_data();
    // The pixels into out: width x height, times 4 for rgba8.
    void read_image(PngPixels format, std::span<std::uint8_t> out);
    // The chunks after the image data, up to and including IEND; nothing after it is read.
    void read_to_end();

    // After read_to_image_data: the palette (red, green, blue an entry; empty when none),
    // each entry's alpha (255 beyond tRNS), whether acTL came.
    std::span<const std::uint8_t> palette() const { return palette_; }
    const std::array<std::uint8_t, 256>& palette_alpha() const { return palette_alpha_; }
    bool animated() const { return animated_; }

private:
    struct Chunk {
        std::uint32_t length = 0;
        std::array<std::uint8_t, png_chunk_type_size> type{};
    };

    void read_exact(std::span<std::uint8_t> into);
    Chunk begin_chunk();
    void read_chunk_data(std::span<std::uint8_t> into);
    void end_chunk();
    void skip_chunk();
    void read_palette(const Chunk& chunk);
    void read_transparency(const Chunk& chunk);
    bool refill();
    void inflate_exactly(std::span<std::uint8_t> into);
    void finish_image_data();
    void put_row(PngPixels format, std::span<std::uint8_t> out, std::uint32_t y, std::uint32_t x0,
                 std::uint32_t dx, std::uint32_t count) const;

    ByteStream& in_;
    PngHeader header_{};
    std::vector<std::uint8_t> palette_;
    std::array<std::uint8_t, 256> palette_alpha_{};
    bool transparency_seen_ = false;
    bool transparent_sample_ = false;  // grey and RGB: the tRNS sample below is transparent
    std::array<std::uint16_t, 3> transparent_{};
    bool animated_ = false;

    Chunk chunk_{};                   // the chunk being read
    std::uint32_t chunk_left_ = 0;    // its bytes not yet read
    unsigned long crc_ = 0;           // of its type and the bytes read
    bool image_data_ended_ = false;   // chunk_ is the chunk after the IDATs, its header read
    bool stream_ended_ = false;       // the zlib stream's end came
    std::unique_ptr<z_stream_s> stream_;
    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> previous_row_;
};

}  // namespace spritegif

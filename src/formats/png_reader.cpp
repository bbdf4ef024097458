/*
 * Decodes a PNG from a byte stream in steps that share one cursor: chunk_ is the chunk at hand and
 * chunk_left_ what is unread of it. read_to_image_data and read_image both stop with a chunk begun
 * but not ended, and the next step carries on from there. For the pixels, refill feeds zlib across
 * IDAT boundaries, inflate_exactly fills one row, unfilter restores it from the row above, and
 * put_row converts it into the caller's buffer. A refusal is thrown from wherever it is found and
 * leaves the stream in the middle of a chunk, so a reader that has thrown cannot be resumed.
 */
#include "formats/png_reader.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace spritegif {

namespace {

constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t header_size = 13;
constexpr std::size_t chunk_head_size = 8;  // length, type
constexpr std::size_t crc_size = 4;
// The bit that makes an ASCII letter lower case: 'I' (0x49) lacks it and 't' (0x74) has it, so
// IDAT is critical and tRNS ancillary.
constexpr std::uint8_t ancillary_bit = 0x20;  // of the type's first byte
constexpr std::size_t input_block = std::size_t{1} << 15;
constexpr std::size_t palette_entry_bytes = 3;
constexpr std::size_t most_palette_entries = 256;
constexpr std::uint8_t opaque = 255;
constexpr std::size_t rgba_bytes = 4;
// zlib takes at most this many bytes of output a call; a row may be longer.
constexpr std::size_t inflate_step = std::size_t{1} << 30;

enum Filter : std::uint8_t { filter_none, filter_sub, filter_up, filter_average, filter_paeth };

// The first column and row of a pass, then the distance between its columns and between its rows,
// in pixels of the full image.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
// In the order the file stores them. In a 5 x 5 image the second pass starts at column 4 and holds
// a single pixel.
constexpr std::array<Pass, 7> adam7{{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
constexpr Pass whole_image{0, 0, 1, 1};

std::uint32_t big_endian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}
std::uint16_t big_endian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

bool is_type(const std::array<std::uint8_t, png_chunk_type_size>& type, const char (&name)[5]) {
    return std::memcmp(type.data(), name, png_chunk_type_size) == 0;
}

// PngFailure does not derive from std::exception, so a caller has to catch it by its own type.
[[noreturn]] void fail(PngError error, std::uint32_t value = 0) { throw PngFailure{error, {}, value}; }
[[noreturn]] void fail(PngError error, const std::array<std::uint8_t, png_chunk_type_size>& chunk,
                       std::uint32_t value = 0) {
    throw PngFailure{error, chunk, value};
}

std::uint32_t channels_of(PngColourType type) {
    switch (type) {
    case PngColourType::grey: return 1;
    case PngColourType::rgb: return 3;
    case PngColourType::palette: return 1;
    case PngColourType::grey_alpha: return 2;
    case PngColourType::rgba: return 4;
    }
    return 1;
}

bool depth_allowed(PngColourType type, std::uint8_t depth) {
    switch (type) {
    case PngColourType::grey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case PngColourType::palette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default: return depth == 8 || depth == 16;
    }
}

// 16 bits to the nearest of 8.
std::uint8_t round_to_eight_bits(std::uint32_t value) { return static_cast<std::uint8_t>((value * 255 + 32767) / 65535); }

// Chooses the neighbour closest to left + above - above_left; the order of the comparisons settles
// ties and is fixed by the format. With left 10, above 20 and above_left 12 the estimate is 18,
// the distances are 8, 2 and 6, and above is taken. The estimate can run from -255 to 510, hence
// int.
std::uint8_t paeth(std::uint8_t left, std::uint8_t above, std::uint8_t above_left) {
    const int estimate = left + above - above_left;
    const int to_left = std::abs(estimate - left), to_above = std::abs(estimate - above),
              to_above_left = std::abs(estimate - above_left);
    if (to_left <= to_above && to_left <= to_above_left) return left;
    return to_above <= to_above_left ? above : above_left;
}

// Undoes the filter of a row of size bytes in place; previous is the row above (zeros above the
// first), step the bytes of a pixel (1 below 8 bits).
void unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous, std::size_t size, std::size_t step) {
    switch (filter) {
    case filter_none: break;
    case filter_sub:
        // The first pixel has no left neighbour and stands as stored. The loop must run forwards,
        // since row[at - step] has to be restored already.
        for (std::size_t at = step; at < size; ++at) row[at] = static_cast<std::uint8_t>(row[at] + row[at - step]);
        break;
    case filter_up:
        for (std::size_t at = 0; at < size; ++at) row[at] = static_cast<std::uint8_t>(row[at] + previous[at]);
        break;
    case filter_average:
        // With no pixel to the left, that side counts as 0 and only half of the byte above
        // remains. In the loop after this one the sum is taken as int, so 255 and 255 average to
        // 255 and do not wrap.
        for (std::size_t at = 0; at < step && at < size; ++at) row[at] = static_cast<std::uint8_t>(row[at] + previous[at] / 2);
        for (std::size_t at = step; at < size; ++at)
            row[at] = static_cast<std::uint8_t>(row[at] + (row[at - step] + previous[at]) / 2);
        break;
    case filter_paeth:
        // With left and above_left both 0, the Paeth choice comes out as the byte above.
        for (std::size_t at = 0; at < step && at < size; ++at) row[at] = static_cast<std::uint8_t>(row[at] + previous[at]);
        for (std::size_t at = step; at < size; ++at)
            row[at] = static_cast<std::uint8_t>(row[at] + paeth(row[at - step], previous[at], previous[at - step]));
        break;
    default: fail(PngError::bad_filter_type, filter);
    }
}

}  // namespace

// make_unique zeroes the z_stream, which gives inflateInit the null allocators and input it
// expects.
PngReader::PngReader(ByteStream& in) : in_(in), stream_(std::make_unique<z_stream_s>()), input_(input_block) {
    palette_alpha_.fill(opaque);
}

// Defined here because unique_ptr needs the complete z_stream_s to delete it. If read_image never
// ran, inflateEnd finds the zeroed stream and merely returns an error.
PngReader::~PngReader() { inflateEnd(stream_.get()); }

void PngReader::read_exact(std::span<std::uint8_t> into) {
    while (!into.empty()) {
        // A read may give fewer bytes than asked for; only a count of 0 is taken as the end of the
        // stream.
        const std::size_t count = in_.read(into);
        if (count == 0) fail(PngError::cut_short);
        into = into.subspan(count);
    }
}

// The chunk before must have been ended, or its remaining data would be read as a length and type.
PngReader::Chunk PngReader::begin_chunk() {
    std::array<std::uint8_t, chunk_head_size> head{};
    read_exact(head);
    Chunk chunk{big_endian32(head.data()), {head[4], head[5], head[6], head[7]}};
    if (chunk.length > png_largest_side) fail(PngError::bad_chunk_length, chunk.type, chunk.length);
    chunk_ = chunk;
    chunk_left_ = chunk.length;
    // The checksum covers the type and the data but not the length.
    crc_ = crc32(0, chunk.type.data(), png_chunk_type_size);
    return chunk;
}

// The span must not be longer than chunk_left_, or the subtraction would wrap.
void PngReader::read_chunk_data(std::span<std::uint8_t> into) {
    read_exact(into);
    crc_ = crc32_z(crc_, into.data(), into.size());
    chunk_left_ -= static_cast<std::uint32_t>(into.size());
}

// To be called once chunk_left_ is 0, as the stored CRC comes right after the data.
void PngReader::end_chunk() {
    std::array<std::uint8_t, crc_size> stored{};
    read_exact(stored);
    if (big_endian32(stored.data()) != crc_) fail(PngError::bad_crc, chunk_.type);
}

// The bytes are still read, to check the CRC. They go through input_, so zlib must have no unread
// input there when this is called.
void PngReader::skip_chunk() {
    while (chunk_left_ > 0)
        read_chunk_data(std::span{input_}.first(std::min<std::size_t>(chunk_left_, input_.size())));
    end_chunk();
}

const PngHeader& PngReader::read_header() {
    std::array<std::uint8_t, png_signature.size()> signature{};
    read_exact(signature);
    if (signature != png_signature) fail(PngError::bad_signature);
    const Chunk chunk = begin_chunk();
    if (!is_type(chunk.type, "IHDR") || chunk.length != header_size) fail(PngError::no_header);
    std::array<std::uint8_t, header_size> fields{};
    read_chunk_data(fields);
    end_chunk();
    // width u32, height u32, then bit depth, colour type, compression, filter, interlace
    header_.width = big_endian32(&fields[0]);
    header_.height = big_endian32(&fields[4]);
    const std::uint8_t depth = fields[8], colour = fields[9], compression = fields[10], filter = fields[11],
                       interlace = fields[12];
    if (header_.width == 0 || header_.width > png_largest_side) fail(PngError::bad_width, header_.width);
    if (header_.height == 0 || header_.height > png_largest_side) fail(PngError::bad_height, header_.height);
    // Leaves 0, 2, 3, 4 and 6, so the cast below always gives a named PngColourType. The bit depth
    // is judged after it because the depths allowed hang on the type.
    if (colour > 6 || colour == 1 || colour == 5) fail(PngError::bad_colour_type, colour);
    header_.colour_type = static_cast<PngColourType>(colour);
    if (!depth_allowed(header_.colour_type, depth)) fail(PngError::bad_bit_depth, depth);
    header_.bit_depth = depth;
    if (compression != 0) fail(PngError::bad_compression_method, compression);
    if (filter != 0) fail(PngError::bad_filter_method, filter);
    if (interlace > 1) fail(PngError::bad_interlace_method, interlace);
    header_.interlaced = interlace == 1;
    return header_;
}

void PngReader::read_palette(const Chunk& chunk) {
    // Only a tRNS that was accepted sets this. For colour type 3, one that comes before any PLTE
    // is passed over, and a PLTE may still follow.
    if (transparency_seen_) fail(PngError::misplaced_chunk, chunk.type);
    const std::size_t entries = chunk.length / palette_entry_bytes;
    // At bit depth 2 a palette image may have 4 entries, a PLTE of 12 bytes. The other colour
    // types are held only to the general limit of 256.
    const bool too_many = header_.colour_type == PngColourType::palette && entries > std::size_t{1} << header_.bit_depth;
    if (chunk.length % palette_entry_bytes != 0 || entries == 0 || entries > most_palette_entries || too_many)
        fail(PngError::bad_palette_length, chunk.length);
    palette_.resize(chunk.length);
    read_chunk_data(palette_);
    end_chunk();
}

void PngReader::read_transparency(const Chunk& chunk) {
    std::array<std::uint8_t, most_palette_entries> data{};
    if (chunk.length > data.size()) {
        skip_chunk();
        return;
    }
    // Data and CRC are read before the content is judged, so a tRNS that is passed over still
    // leaves the stream at the next chunk.
    const auto bytes = std::span{data}.first(chunk.length);
    read_chunk_data(bytes);
    end_chunk();
    const std::size_t entries = palette_.size() / palette_entry_bytes;
    switch (header_.colour_type) {
    case PngColourType::palette:
        // Returning here leaves transparency_seen_ unset, so a later well-formed tRNS can still
        // count. More alphas than entries rejects the whole chunk, not just the surplus.
        if (transparency_seen_ || entries == 0 || bytes.size() > entries) return;
        std::copy(bytes.begin(), bytes.end(), palette_alpha_.begin());
        break;
    case PngColourType::grey:
        if (transparency_seen_ || bytes.size() != 2) return;
        transparent_[0] = big_endian16(&bytes[0]);
        transparent_sample_ = true;
        break;
    case PngColourType::rgb:
        if (transparency_seen_ || bytes.size() != 6) return;
        for (std::size_t component = 0; component < 3; ++component)
            transparent_[component] = big_endian16(&bytes[2 * component]);
        transparent_sample_ = true;
        break;
    default: return;  // the image has an alpha of its own
    }
    transparency_seen_ = true;
}

void PngReader::read_to_image_data() {
    for (;;) {
        const Chunk chunk = begin_chunk();
        // Returns with the IDAT begun and none of its data read, which is the state refill starts
        // from.
        if (is_type(chunk.type, "IDAT")) {
            if (header_.colour_type == PngColourType::palette && palette_.empty()) fail(PngError::no_palette);
            return;
        }
        if (is_type(chunk.type, "PLTE"))
            read_palette(chunk);
        else if (is_type(chunk.type, "tRNS"))
            read_transparency(chunk);
        else if (is_type(chunk.type, "IHDR") || is_type(chunk.type, "IEND"))
            fail(PngError::misplaced_chunk, chunk.type);
        else if ((chunk.type[0] & ancillary_bit) == 0)
            fail(PngError::unknown_critical_chunk, chunk.type);
        else {
            // Only its presence is noted; the content is skipped like that of other ancillary
            // chunks.
            if (is_type(chunk.type, "acTL")) animated_ = true;
            skip_chunk();
        }
    }
}

// The next input of the image data: the rest of this IDAT, or of the next one. False once the
// IDATs end; the chunk after them has had its header read.
bool PngReader::refill() {
    // Without this, another call would end the chunk after the IDATs, which read_to_end still has
    // to handle.
    if (image_data_ended_) return false;
    // A loop, since an IDAT may be empty. A chunk's CRC is checked only after its bytes were
    // inflated, so the caller's buffer may already hold rows from a chunk that is then refused.
    while (chunk_left_ == 0) {
        end_chunk();
        if (!is_type(begin_chunk().type, "IDAT")) {
            image_data_ended_ = true;
            return false;
        }
    }
    // Overwrites input_, so this may run only when zlib has used up the block before.
    const auto block = std::span{input_}.first(std::min<std::size_t>(chunk_left_, input_.size()));
    read_chunk_data(block);
    stream_->next_in = block.data();
    stream_->avail_in = static_cast<uInt>(block.size());
    return true;
}

void PngReader::inflate_exactly(std::span<std::uint8_t> into) {
    while (!into.empty()) {
        if (stream_ended_) fail(PngError::image_data_short);
        // A row of 16-bit RGBA takes 8 bytes a pixel and goes beyond one step from a width of
        // 2^27.
        const std::size_t step = std::min(into.size(), inflate_step);
        stream_->next_out = into.data();
        stream_->avail_out = static_cast<uInt>(step);
        while (stream_->avail_out > 0) {
            // Input left over from one row stays in input_ and serves the next.
            if (stream_->avail_in == 0 && !refill()) fail(PngError::image_data_short);
            const int status = inflate(stream_.get(), Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                stream_ended_ = true;
                // An end that falls exactly on the last byte asked for is fine; it becomes an
                // error only if another row is wanted.
                if (stream_->avail_out > 0) fail(PngError::image_data_short);
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                fail(PngError::damaged_image_data);
            }
        }
        into = into.subspan(step);
    }
}

// Past the last row the stream is followed only as far as the IDAT at hand goes and only while
// it makes no pixel: to its end and check value when they come there. What lies further (more
// data, further IDATs) is not inflated: no pixel needs it, and a picture that other readers show
// is not refused for it.
void PngReader::finish_image_data() {
    // Never written to, as avail_out stays 0, but inflate refuses a null next_out.
    std::uint8_t none = 0;
    while (!stream_ended_) {
        if (stream_->avail_in == 0) {
            if (chunk_left_ == 0) break;
            // Cannot fail here: chunk_left_ is above 0, so the input comes from the same IDAT.
            refill();
        }
        stream_->next_out = &none;
        stream_->avail_out = 0;
        // If inflate takes no input while it has no room for output, the stream holds more bytes
        // to give, and the loop stops there.
        const uInt before = stream_->avail_in;
        const int status = inflate(stream_.get(), Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            stream_ended_ = true;
        else if (status != Z_OK && status != Z_BUF_ERROR)
            fail(PngError::damaged_image_data);
        else if (stream_->avail_in == before)
            break;
    }
    // Drops what zlib did not take, then reads the remaining IDATs for their CRCs alone. This ends
    // with the chunk after them begun, as read_to_end expects.
    stream_->avail_in = 0;
    while (refill()) stream_->avail_in = 0;
}

// Writes count pixels from row_ into row y of the image, starting at column x0 and dx columns
// apart. It does no bounds checks: read_image has matched out to the image's size and works out
// count for each pass.
void PngReader::put_row(PngPixels format, std::span<std::uint8_t> out, std::uint32_t y, std::uint32_t x0,
                        std::uint32_t dx, std::uint32_t count) const {
    const std::uint8_t* row = row_.data() + 1;
    const std::uint32_t depth = header_.bit_depth;
    const std::size_t pixel_size = format == PngPixels::indices ? 1 : rgba_bytes;
    std::uint8_t* first = out.data() + (std::size_t{y} * header_.width + x0) * pixel_size;
    const std::size_t stride = dx * pixel_size;
    // A sample below 8 bits, the pixel's number in the row.
    const auto packed = [&](std::size_t pixel) {
        const std::size_t bit = pixel * depth;
        // At depth 2, pixel 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, masked
        // with 3.
        return static_cast<std::uint32_t>(row[bit / 8] >> (8 - depth - bit % 8) & ((1u << depth) - 1));
    };
    if (format == PngPixels::indices) {
        if (depth == 8 && dx == 1) {
            std::memcpy(first, row, count);
            return;
        }
        // Indices are passed on as stored, even those beyond the palette's end.
        for (std::size_t pixel = 0; pixel < count; ++pixel)
            first[pixel * stride] = static_cast<std::uint8_t>(depth == 8 ? row[pixel] : packed(pixel));
        return;
    }
    const auto put = [&](std::size_t pixel, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
        std::uint8_t* at = first + pixel * stride;
        at[0] = red;
        at[1] = green;
        at[2] = blue;
        at[3] = alpha;
    };
    // 16-bit components are rounded rather than cut: 128 becomes 0 and 129 becomes 1.
    const bool wide = depth == 16;
    switch (header_.colour_type) {
    case PngColourType::grey:
        for (std::size_t pixel = 0; pixel < count; ++pixel) {
            const std::uint32_t sample = wide ? big_endian16(row + 2 * pixel) : depth == 8 ? row[pixel] : packed(pixel);
            // The factor is 255, 85, 17 or 1 for depths 1, 2, 4 and 8, so the highest sample
            // always reaches 255; a 4-bit 9 becomes 153.
            const auto level = static_cast<std::uint8_t>(wide ? round_to_eight_bits(sample) : sample * (255 / ((1u << depth) - 1)));
            // Compared as stored, before scaling or rounding: 16-bit greys that round to the same
            // level stay distinct, and only the exact one turns transparent.
            put(pixel, level, level, level, transparent_sample_ && sample == transparent_[0] ? 0 : opaque);
        }
        break;
    case PngColourType::rgb:
        for (std::size_t pixel = 0; pixel < count; ++pixel) {
            if (wide) {
                const std::uint8_t* at = row + 6 * pixel;
                const std::uint16_t red = big_endian16(at), green = big_endian16(at + 2), blue = big_endian16(at + 4);
                const bool hole = transparent_sample_ && red == transparent_[0] && green == transparent_[1] && blue == transparent_[2];
                put(pixel, round_to_eight_bits(red), round_to_eight_bits(green), round_to_eight_bits(blue), hole ? 0 : opaque);
            } else {
                // An 8-bit sample is held against the low byte of tRNS's value.
                const std::uint8_t* at = row + 3 * pixel;
                const bool hole = transparent_sample_ && at[0] == (transparent_[0] & 0xFF) &&
                                  at[1] == (transparent_[1] & 0xFF) && at[2] == (transparent_[2] & 0xFF);
                put(pixel, at[0], at[1], at[2], hole ? 0 : opaque);
            }
        }
        break;
    case PngColourType::palette: {
        const std::size_t entries = palette_.size() / palette_entry_bytes;
        for (std::size_t pixel = 0; pixel < count; ++pixel) {
            const std::size_t index = depth == 8 ? row[pixel] : packed(pixel);
            // The palette may be shorter than the depth allows: with 3 entries at depth 2, index 3
            // comes out as opaque black.
            if (index < entries) {
                const std::uint8_t* colour = palette_.data() + index * palette_entry_bytes;
                put(pixel, colour[0], colour[1], colour[2], palette_alpha_[index]);
            } else {
                put(pixel, 0, 0, 0, opaque);
            }
        }
        break;
    }
    case PngColourType::grey_alpha:
        for (std::size_t pixel = 0; pixel < count; ++pixel) {
            const std::uint8_t level = wide ? round_to_eight_bits(big_endian16(row + 4 * pixel)) : row[2 * pixel];
            const std::uint8_t alpha = wide ? round_to_eight_bits(big_endian16(row + 4 * pixel + 2)) : row[2 * pixel + 1];
            put(pixel, level, level, level, alpha);
        }
        break;
    case PngColourType::rgba:
        // The stored bytes already have the output's layout, so a row without gaps is copied
        // whole.
        if (!wide && dx == 1) {
            std::memcpy(first, row, std::size_t{count} * rgba_bytes);
            break;
        }
        for (std::size_t pixel = 0; pixel < count; ++pixel) {
            if (wide) {
                const std::uint8_t* at = row + 8 * pixel;
                put(pixel, round_to_eight_bits(big_endian16(at)), round_to_eight_bits(big_endian16(at + 2)),
                    round_to_eight_bits(big_endian16(at + 4)), round_to_eight_bits(big_endian16(at + 6)));
            } else {
                const std::uint8_t* at = row + 4 * pixel;
                put(pixel, at[0], at[1], at[2], at[3]);
            }
        }
        break;
    }
}

void PngReader::read_image(PngPixels format, std::span<std::uint8_t> out) {
    const std::size_t pixel_size = format == PngPixels::indices ? 1 : rgba_bytes;
    // A wrong buffer or format is the caller's mistake, not the file's, hence a different
    // exception. With a 64-bit size_t the product fits even for the largest sides and 4 bytes a
    // pixel.
    if ((format == PngPixels::indices && header_.colour_type != PngColourType::palette) ||
        out.size() != std::size_t{header_.width} * header_.height * pixel_size)
        throw std::invalid_argument("PngReader::read_image: not the image's size or kind");
    if (inflateInit(stream_.get()) != Z_OK) throw std::bad_alloc();
    const std::size_t pixel_bits = std::size_t{channels_of(header_.colour_type)} * header_.bit_depth;
    // The filters work on whole bytes: 8-bit RGB gives 3, while 1-bit grey would give 0 and is
    // raised to 1.
    const std::size_t step = std::max<std::size_t>(1, pixel_bits / 8);
    const std::span<const Pass> passes = header_.interlaced ? std::span<const Pass>{adam7} : std::span{&whole_image, 1};
    for (const Pass& pass : passes) {
        // An image 3 pixels wide has nothing in the pass that starts at column 4. Such a pass has
        // no rows in the stream, and the unsigned subtractions below would wrap.
        if (header_.width <= pass.x0 || header_.height <= pass.y0) continue;
        // Rounded up: a width of 10 with columns 8 apart gives (10 + 7) / 8 = 2, columns 0 and 8.
        const std::uint32_t width = (header_.width - pass.x0 + pass.dx - 1) / pass.dx;
        const std::uint32_t height = (header_.height - pass.y0 + pass.dy - 1) / pass.dy;
        const std::size_t row_size = (std::size_t{width} * pixel_bits + 7) / 8;
        row_.resize(row_size + 1);
        // Cleared for each pass, because the first row of a pass is filtered as if zeros stood
        // above it, not the last row of the pass before.
        previous_row_.assign(row_size + 1, 0);
        for (std::uint32_t row = 0; row < height; ++row) {
            inflate_exactly(row_);
            unfilter(row_[0], row_.data() + 1, previous_row_.data() + 1, row_size, step);
            put_row(format, out, pass.y0 + row * pass.dy, pass.x0, pass.dx, width);
            // The restored row becomes the one above the next. What row_ gets in exchange is
            // stale, but inflate_exactly overwrites all of it.
            std::swap(row_, previous_row_);
        }
    }
    finish_image_data();
}

void PngReader::read_to_end() {
    // The IDAT chunks stand one behind the other: one after any other chunk is out of place.
    bool past_image_data = false;
    for (;;) {
        // chunk_ has already been begun: the chunk after the IDATs if read_image ran, or the first
        // IDAT if it did not, in which case the image data is skipped here.
        if (is_type(chunk_.type, "IEND")) {
            if (chunk_.length != 0) fail(PngError::bad_chunk_length, chunk_.type, chunk_.length);
            end_chunk();
            return;
        }
        if (is_type(chunk_.type, "IHDR") || (past_image_data && is_type(chunk_.type, "IDAT")))
            fail(PngError::misplaced_chunk, chunk_.type);
        past_image_data = past_image_data || !is_type(chunk_.type, "IDAT");
        // A PLTE this late colours nothing, but is held to the rules of one before the image data.
        if (is_type(chunk_.type, "PLTE"))
            read_palette(chunk_);
        else if ((chunk_.type[0] & ancillary_bit) == 0 && !is_type(chunk_.type, "IDAT"))
            fail(PngError::unknown_critical_chunk, chunk_.type);
        else
            skip_chunk();
        // Each branch that gets this far has ended its chunk. A stream that stops without IEND
        // fails in here as cut_short.
        begin_chunk();
    }
}

}  // namespace spritegif

/*
 * Builds PNG and GIF files in memory from plain descriptions of their pixels and tables. png_of
 * hands the image to libspng's encoder or, in builds without it, to assemble_png, so just one of
 * its two bodies is compiled. gif_file appends the blocks in file order and takes each frame's
 * image data from lzw_of. It writes the declared sizes as given and does not compare them with the
 * number of indices.
 */
#include "support/encoder_images.hpp"

#ifdef SPRITEGIF_TESTS_HAVE_LIBSPNG
#include <spng.h>
#else
#include "support/png_assembly.hpp"
#endif

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace test_support {

namespace {

#ifdef SPRITEGIF_TESTS_HAVE_LIBSPNG
// Frees the encoder on every way out of png_of, also when check throws halfway.
struct ContextFreer {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

void check(int status) {
    if (status != 0) throw std::runtime_error(std::string{"libspng: "} + spng_strerror(status));
}
#endif

// Places of a colour table in the GIF's packed fields: 2^(n + 1) entries.
std::uint8_t table_bits(std::size_t entries) {
    // Stops once 2^(bits + 1) reaches the entries: 2 give 0, 3 or 4 give 1, 256 give 7. A count
    // that is no power of two declares more colours than follow it in the file.
    std::uint8_t bits = 0;
    while ((std::size_t{2} << bits) < entries) ++bits;
    return bits;
}

// Least significant byte first, as GIF stores numbers: 300 goes out as 2C 01.
void put_u16(Bytes& bytes, int value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

// LZW data of minimum code size 8 that never grows its codes past 9 bits: a clear code before
// every 200 indices keeps the table small.
Bytes lzw_of(const std::vector<std::uint8_t>& indices) {
    constexpr int clear = 256, end = 257, width = 9, stretch = 200;
    std::vector<int> codes;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        // A decoder adds a table entry for each code after the first since a clear: 200 indices
        // take entries 258 to 456, short of the 512 where codes would widen to 10 bits. A longer
        // stretch has to stay below that too.
        if (k % stretch == 0) codes.push_back(clear);
        codes.push_back(indices[k]);
    }
    codes.push_back(end);
    Bytes packed;
    std::uint32_t bits = 0;
    int count = 0;
    for (const int code : codes) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += width;
        // Codes are packed from the low bit up. At most 7 bits are left from the code before, so
        // bits holds 16 at most.
        for (; count >= 8; count -= 8, bits >>= 8) packed.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    }
    // Without indices the end code alone is packed: 257 in 9 bits gives the bytes 01 01, the
    // second from this flush.
    if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    Bytes blocks{8};
    // A sub-block's length is one byte, so 600 packed bytes become blocks of 255, 255 and 90.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t size = std::min<std::size_t>(255, packed.size() - at);
        blocks.push_back(static_cast<std::uint8_t>(size));
        blocks.insert(blocks.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                      packed.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    blocks.push_back(0);
    return blocks;
}

}  // namespace

#ifdef SPRITEGIF_TESTS_HAVE_LIBSPNG
Bytes png_of(const PngImage& image) {
    const std::unique_ptr<spng_ctx, ContextFreer> context{spng_ctx_new(SPNG_CTX_ENCODER)};
    spng_ctx* png = context.get();
    check(spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1));
    spng_ihdr header{static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
                     static_cast<std::uint8_t>(image.bit_depth), static_cast<std::uint8_t>(image.colour_type), 0, 0, 0};
    check(spng_set_ihdr(png, &header));
    if (!image.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(image.palette.size() / 3);
        for (std::size_t entry = 0; entry < plte.n_entries; ++entry)
            plte.entries[entry] = {image.palette[3 * entry], image.palette[3 * entry + 1], image.palette[3 * entry + 2], 255};
        check(spng_set_plte(png, &plte));
    }
    if (!image.alpha.empty()) {
        spng_trns trns{};
        if (image.colour_type == SPNG_COLOR_TYPE_INDEXED) {
            trns.n_type3_entries = static_cast<std::uint32_t>(image.alpha.size());
            std::copy(image.alpha.begin(), image.alpha.end(), trns.type3_alpha);
        } else {
            // Two bytes make a sample, most significant first, so alpha needs at least 2 bytes for
            // grey and 6 for RGB.
            const auto sample = [&](std::size_t k) { return static_cast<std::uint16_t>(image.alpha[2 * k] << 8 | image.alpha[2 * k + 1]); };
            trns.gray = sample(0);
            if (image.alpha.size() >= 6) {
                trns.red = sample(0);
                trns.green = sample(1);
                trns.blue = sample(2);
            }
        }
        check(spng_set_trns(png, &trns));
    }
    Bytes rows = image.samples;
    if (image.bit_depth < 8) {
        // One byte a pixel in, packed most significant first, each row to a whole byte.
        rows.clear();
        const int per_byte = 8 / image.bit_depth;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; x += per_byte) {
                std::uint8_t byte = 0;
                for (int k = 0; k < per_byte; ++k) {
                    // Pixels past the row's end are padded with 0. At depth 2, the pixels 1, 2, 3
                    // of a row 3 wide get shifts 6, 4 and 2 and make the byte 6C.
                    const int value = x + k < image.width ? image.samples[static_cast<std::size_t>(y * image.width + x + k)] : 0;
                    byte = static_cast<std::uint8_t>(byte | value << (8 - image.bit_depth * (k + 1)));
                }
                rows.push_back(byte);
            }
    }
    // Samples as stored: two bytes most significant first at depth 16.
    check(spng_encode_image(png, rows.data(), rows.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE));
    std::size_t size = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(png, &size, &error);
    check(error);
    // The buffer now belongs to the caller, so it is copied before std::free.
    const Bytes png_bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    std::free(buffer);
    return png_bytes;
}
#else
// Where libspng is not built (the Windows build), the PNG is put together here: the same image
// in other compressed bytes, every row unfiltered.
Bytes png_of(const PngImage& image) {
    RawPng png = raw_png(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
                         static_cast<std::uint8_t>(image.bit_depth), static_cast<std::uint8_t>(image.colour_type));
    if (image.bit_depth == 16) {
        for (std::size_t k = 0; k + 1 < image.samples.size(); k += 2)
            png.samples.push_back(static_cast<std::uint16_t>(image.samples[k] << 8 | image.samples[k + 1]));
    } else {
        // Below depth 16 each stored byte is one sample; assemble_png does the packing of depths
        // 1, 2 and 4.
        png.samples.assign(image.samples.begin(), image.samples.end());
    }
    // The chunks' data as the image holds them: tRNS's samples are 16-bit values already.
    if (!image.palette.empty()) png.before.push_back({"PLTE", image.palette});
    if (!image.alpha.empty()) png.before.push_back({"tRNS", image.alpha});
    return assemble_png(png);
}
#endif

Bytes gif_file(int screen_width, int screen_height, const std::vector<std::uint8_t>& global_map,
               const std::vector<GifFrame>& frames) {
    const std::string signature = "GIF89a";
    Bytes gif(signature.begin(), signature.end());
    put_u16(gif, screen_width);
    put_u16(gif, screen_height);
    const std::size_t global_entries = global_map.size() / 3;
    // A map of 2 entries gives F0, one of 256 gives F7; without a map the table flag 0x80 stays
    // clear.
    gif.push_back(global_entries > 0 ? static_cast<std::uint8_t>(0x80 | 0x70 | table_bits(global_entries)) : 0x70);
    gif.push_back(0);  // background
    gif.push_back(0);  // aspect
    gif.insert(gif.end(), global_map.begin(), global_map.end());
    for (const GifFrame& frame : frames) {
        if (frame.transparent >= 0 || frame.disposal != 0) {
            // Disposal sits above the transparency flag: disposal 2 with a transparent index gives
            // 9. The delay is 0, and the index byte is 0 where the flag is clear.
            gif.insert(gif.end(), {0x21, 0xF9, 4, static_cast<std::uint8_t>(frame.disposal << 2 | (frame.transparent >= 0 ? 1 : 0)), 0, 0,
                                   static_cast<std::uint8_t>(std::max(frame.transparent, 0)), 0});
        }
        gif.push_back(0x2C);
        put_u16(gif, frame.left);
        put_u16(gif, frame.top);
        put_u16(gif, frame.width);
        put_u16(gif, frame.height);
        const std::size_t local_entries = frame.local_map.size() / 3;
        gif.push_back(local_entries > 0 ? static_cast<std::uint8_t>(0x80 | table_bits(local_entries)) : 0);
        gif.insert(gif.end(), frame.local_map.begin(), frame.local_map.end());
        const Bytes data = lzw_of(frame.indices);
        gif.insert(gif.end(), data.begin(), data.end());
    }
    gif.push_back(0x3B);
    return gif;
}

}  // namespace test_support

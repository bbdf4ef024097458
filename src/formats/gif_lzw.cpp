#include "formats/gif_lzw.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace spritegif {

namespace {

constexpr std::size_t key_count = std::size_t{lzw_table_size} << 8;
// No string has this key: keys are below 4096 << 8. The codes below the first free one (the
// single bytes, clear and end) carry it, so no child entry ever points at them.
constexpr std::uint32_t no_key = 0xFFFFFFFF;
constexpr unsigned first_code_bits = lzw_minimum_code_size + 1;
constexpr unsigned word_bits = 32;
constexpr unsigned bits_per_byte = 8;
// Beyond the pixels' codes: the code size, the first clear and the end code, the last bits, the
// last sub-block's length and the terminator.
constexpr std::size_t most_extra_bytes = 16;

}  // namespace

LzwEncoder::LzwEncoder() : child_(static_cast<std::uint16_t*>(std::calloc(key_count, sizeof(std::uint16_t)))) {
    if (!child_) throw std::bad_alloc();
    key_.fill(no_key);
}

void LzwEncoder::encode(std::span<const std::uint8_t> raster, std::size_t width, std::size_t height,
                        std::vector<std::uint8_t>& out) {
    if (width != 0 && raster.size() / width < height) throw std::invalid_argument("raster smaller than its frame");
    // The most the frame can take: a code of 12 bits a pixel, a clear code now and then, a length
    // byte a sub-block. An image kept from frame to frame then never grows while it is written.
    // Room is made as the vector makes it, twice what it has at least, so that frames appended
    // one after another into one vector cost no more than they did.
    const std::size_t pixels = width * height;
    const std::size_t most = pixels + pixels / 2 + pixels / 128 + most_extra_bytes;
    if (out.capacity() - out.size() < most) out.reserve(std::max(out.size() + most, 2 * out.capacity()));
    out.push_back(lzw_minimum_code_size);

    // Codes gather in bits, lowest first, and go to the sub-block in words of 32 bits; a full
    // sub-block goes out with its length in front, what passed its end begins the next one.
    std::array<std::uint8_t, gif_sub_block_size + sizeof(std::uint32_t)> block{};
    std::size_t block_fill = 0;
    std::uint64_t bits = 0;
    unsigned bit_count = 0;
    const auto put_block = [&](std::size_t length) {
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
    };
    const auto put = [&](std::uint32_t code, unsigned code_bits) {
        bits |= std::uint64_t{code} << bit_count;
        bit_count += code_bits;
        if (bit_count < word_bits) return;
        for (unsigned byte = 0; byte < sizeof(std::uint32_t); ++byte)
            block[block_fill + byte] = static_cast<std::uint8_t>(bits >> (bits_per_byte * byte));
        block_fill += sizeof(std::uint32_t);
        bits >>= word_bits;
        bit_count -= word_bits;
        if (block_fill < gif_sub_block_size) return;
        put_block(gif_sub_block_size);
        block_fill -= gif_sub_block_size;
        std::copy_n(block.begin() + gif_sub_block_size, block_fill, block.begin());
    };

    std::uint16_t* const child = child_.get();
    std::uint32_t* const key = key_.data();
    std::uint32_t next_code = lzw_first_free_code;
    unsigned code_bits = first_code_bits;
    // The codes in use fit code_bits; one more and they need a bit more.
    std::uint32_t code_limit = 1u << first_code_bits;
    put(lzw_clear_code, code_bits);

    if (width != 0 && height != 0) {
        // The string read so far, as its code; it begins with the top row's first pixel.
        std::uint32_t prefix = raster[(height - 1) * width];
        std::size_t skip = 1;
        for (std::size_t row = height; row-- > 0;) {
            const std::uint8_t* pixel = raster.data() + row * width + skip;
            const std::uint8_t* const row_end = raster.data() + row * width + width;
            skip = 0;
            for (; pixel != row_end; ++pixel) {
                const std::uint32_t string_key = prefix << bits_per_byte | *pixel;
                const std::uint32_t code = child[string_key];
                // Both tests at once, one branch: on noise the first alone is a coin toss.
                if ((code < next_code) & (key[code] == string_key)) {
                    prefix = code;
                    continue;
                }
                put(prefix, code_bits);
                if (next_code < lzw_table_size) {
                    child[string_key] = static_cast<std::uint16_t>(next_code);
                    key[next_code] = string_key;
                    if (++next_code > code_limit) {
                        ++code_bits;
                        code_limit <<= 1;
                    }
                } else {
                    put(lzw_clear_code, code_bits);
                    next_code = lzw_first_free_code;
                    code_bits = first_code_bits;
                    code_limit = 1u << first_code_bits;
                }
                prefix = *pixel;
            }
        }
        put(prefix, code_bits);
        // A reader adds a code for every code it reads after the first and widens its codes by
        // that count: the end code must be as wide as if the last string had been followed.
        if (next_code < lzw_table_size && ++next_code > code_limit) ++code_bits;
    }
    put(lzw_end_code, code_bits);

    for (; bit_count > 0; bit_count -= std::min(bit_count, bits_per_byte)) {
        block[block_fill++] = static_cast<std::uint8_t>(bits);
        bits >>= bits_per_byte;
    }
    // block_fill stays below 255 + 4: one full sub-block at most, then the rest.
    if (block_fill >= gif_sub_block_size) {
        put_block(gif_sub_block_size);
        block_fill -= gif_sub_block_size;
        std::copy_n(block.begin() + gif_sub_block_size, block_fill, block.begin());
    }
    if (block_fill > 0) put_block(block_fill);
    out.push_back(0);
}

}  // namespace spritegif

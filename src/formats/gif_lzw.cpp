#include "formats/gif_lzw.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace spritegif {

namespace {

constexpr unsigned slot_bits = lzw_longest_code_bits + 2;
constexpr std::uint32_t slot_mask = (1u << slot_bits) - 1;
constexpr std::uint16_t empty_slot = 0;

// Fibonacci hashing: the top bits of the key times 2^32 / phi, so that the keys of one prefix,
// which differ in their low byte alone, land apart.
constexpr std::uint32_t slot_of(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - slot_bits); }

constexpr std::size_t cache_line_size = 64;
constexpr unsigned word_bits = 32;
constexpr unsigned bits_per_byte = 8;
// Beyond the pixels' codes: the code size, the first clear and the end code, the last bits, the
// last sub-block's length and the terminator.
constexpr std::size_t most_extra_bytes = 16;

}  // namespace

LzwEncoder::LzwEncoder() : slots_(std::size_t{1} << slot_bits, empty_slot), keys_(lzw_table_size), filled_(lzw_table_size) {}

void LzwEncoder::empty_table() {
    // A small frame fills few slots, which are emptied one by one; a full table at once.
    if (filled_count_ < slots_.size() / 16) {
        for (std::size_t k = 0; k < filled_count_; ++k) slots_[filled_[k]] = empty_slot;
    } else {
        std::fill(slots_.begin(), slots_.end(), empty_slot);
    }
    filled_count_ = 0;
}

void LzwEncoder::encode(std::span<const std::uint8_t> raster, std::size_t width, std::size_t height,
                        std::uint8_t minimum_code_size, std::vector<std::uint8_t>& out) {
    if (width != 0 && raster.size() / width < height) throw std::invalid_argument("raster smaller than its frame");
    if (minimum_code_size < lzw_least_minimum_code_size || minimum_code_size > lzw_most_minimum_code_size)
        throw std::invalid_argument("minimum code size outside 2..8");
    const std::uint32_t clear_code = 1u << minimum_code_size;
    const std::uint32_t end_code = clear_code + 1;
    const std::uint32_t first_free_code = clear_code + 2;
    const unsigned first_code_bits = minimum_code_size + 1u;
    // The most the frame can take: a code of 12 bits a pixel, a clear code now and then, a length
    // byte a sub-block. An image kept from frame to frame then never grows while it is written.
    // Room is made as the vector makes it, twice what it has at least, so that frames appended
    // one after another into one vector cost no more than they did.
    const std::size_t pixels = width * height;
    const std::size_t most = pixels + pixels / 2 + pixels / 128 + most_extra_bytes;
    if (out.capacity() - out.size() < most) out.reserve(std::max(out.size() + most, 2 * out.capacity()));
    out.push_back(minimum_code_size);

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

    empty_table();
    std::uint16_t* const slots = slots_.data();
    std::uint32_t* const keys = keys_.data();
    std::uint16_t* const filled = filled_.data();
    // Kept here, as the bytes written could alias it, and written back before the table is
    // emptied and at the end; nothing in between throws, as the output has its room.
    std::size_t filled_count = 0;
    std::uint32_t next_code = first_free_code;
    unsigned code_bits = first_code_bits;
    // The codes in use fit code_bits; one more and they need a bit more.
    std::uint32_t code_limit = 1u << first_code_bits;
    put(clear_code, code_bits);

    if (width != 0 && height != 0) {
        // The string read so far, as its code; it begins with the top row's first pixel.
        std::uint32_t prefix = raster[(height - 1) * width];
        std::size_t skip = 1;
        for (std::size_t row = height; row-- > 0;) {
            const std::uint8_t* pixel = raster.data() + row * width + skip;
            const std::uint8_t* const row_end = raster.data() + row * width + width;
            skip = 0;
            // The rows go out from the raster's end back to its start: the processor fetches ahead
            // along a row but not across the jump back to the row before, which is fetched here
            // while this one is encoded. A frame that another thread decoded comes from that
            // thread's core, and waiting for it line by line made -j 8 over a folder of large
            // and small images 3-8 % slower.
            if (row > 0)
                for (std::size_t line = 0; line < width; line += cache_line_size)
                    __builtin_prefetch(raster.data() + (row - 1) * width + line);
            for (; pixel != row_end; ++pixel) {
                const std::uint32_t string_key = prefix << bits_per_byte | *pixel;
                std::uint32_t slot = slot_of(string_key);
                std::uint32_t code = slots[slot];
                while (code != empty_slot && keys[code] != string_key) {
                    slot = (slot + 1) & slot_mask;
                    code = slots[slot];
                }
                if (code != empty_slot) {
                    prefix = code;
                    continue;
                }
                put(prefix, code_bits);
                if (next_code < lzw_table_size) {
                    slots[slot] = static_cast<std::uint16_t>(next_code);
                    keys[next_code] = string_key;
                    filled[filled_count++] = static_cast<std::uint16_t>(slot);
                    if (++next_code > code_limit) {
                        ++code_bits;
                        code_limit <<= 1;
                    }
                } else {
                    put(clear_code, code_bits);
                    filled_count_ = filled_count;
                    empty_table();
                    filled_count = 0;
                    next_code = first_free_code;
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
    filled_count_ = filled_count;
    put(end_code, code_bits);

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

#include "formats/gif_reader.hpp"

#include <stdexcept>
#include <string_view>

#include "formats/gif_blocks.hpp"

namespace spritegif {

namespace {

using namespace gif_blocks;

constexpr std::string_view gif_signature_start = "GIF";
constexpr std::size_t gif_header_size = 6;  // "GIF" and the version

constexpr std::uint8_t colour_table_flag = 0x80;
constexpr std::uint8_t colour_table_size_bits = 0x07;  // 2^(n + 1) entries
constexpr std::uint8_t interlaced_flag = 0x40;
constexpr std::size_t colour_entry_size = 3;

constexpr std::uint8_t disposal_bits = 0x07;

// The interlace passes: the first row of each and the rows between.
constexpr std::array<std::uint32_t, 4> pass_start{0, 4, 2, 1};
constexpr std::array<std::uint32_t, 4> pass_step{8, 8, 4, 2};

constexpr std::uint32_t bits_per_byte = 8;
constexpr std::uint32_t longest_code_bits = lzw_longest_code_bits;
constexpr std::uint16_t no_code = 0xFFFF;
// A string as long as the table has codes is a loop of damaged codes, not a string.
constexpr std::size_t longest_string = lzw_table_size - 1;
// What a code past the next free one stands for after the last code's string, as giflib
// decoded it: a damaged file that gave a picture then gives the same one now.
constexpr std::uint8_t unknown_code_byte = 2;

[[noreturn]] void fail(GifReadError error, std::uint8_t byte = 0) { throw GifReadFailure{error, byte}; }

}  // namespace

GifReader::GifReader(ByteStream& bytes) : bytes_(bytes) {
    std::array<std::uint8_t, gif_header_size> header{};
    read_exactly(header);
    if (!std::equal(gif_signature_start.begin(), gif_signature_start.end(), header.begin())) fail(GifReadError::not_a_gif);
    screen_.width = read_u16();
    screen_.height = read_u16();
    const std::uint8_t flags = read_byte();
    screen_.background = read_byte();
    read_byte();  // the pixel aspect
    read_colour_table(flags, screen_.colour_table);
}

std::uint8_t GifReader::read_byte() {
    std::uint8_t byte = 0;
    read_exactly({&byte, 1});
    return byte;
}

std::uint16_t GifReader::read_u16() {
    const std::uint8_t low = read_byte();
    return static_cast<std::uint16_t>(low | read_byte() << bits_per_byte);
}

// A stream may give fewer bytes than asked for before its end, as a pipe does.
void GifReader::read_exactly(std::span<std::uint8_t> into) {
    while (!into.empty()) {
        const std::size_t count = bytes_.read(into);
        if (count == 0) fail(GifReadError::cut_short);
        into = into.subspan(count);
    }
}

void GifReader::read_colour_table(std::uint8_t flags, GifColourTable& table) {
    table.count = 0;
    if ((flags & colour_table_flag) == 0) return;
    table.count = std::size_t{2} << (flags & colour_table_size_bits);
    read_exactly(std::span{table.colours}.first(table.count * colour_entry_size));
}

bool GifReader::next_image() {
    if (image_open_) {
        skip_sub_blocks();
        image_open_ = false;
    }
    for (;;) {
        const std::uint8_t record = read_byte();
        if (record == image_separator) return true;
        if (record == trailer) return false;
        if (record != extension_introducer) fail(GifReadError::unknown_record, record);
        read_extension();
    }
}

// Of the extensions only a graphic control of the right size counts; another size leaves the
// one before it in force, as viewers do.
void GifReader::read_extension() {
    const std::uint8_t label = read_byte();
    const std::uint8_t size = read_byte();
    if (size == 0) return;
    read_exactly(std::span{block_}.first(size));
    if (label == graphic_control_label && size == graphic_control_size) {
        const std::uint8_t flags = block_[0];
        control_.disposal = static_cast<std::uint8_t>(flags >> disposal_shift & disposal_bits);
        control_.delay = static_cast<std::uint16_t>(block_[1] | block_[2] << bits_per_byte);
        control_.transparent = (flags & transparent_flag) != 0 ? std::optional<std::uint8_t>{block_[3]} : std::nullopt;
    }
    skip_sub_blocks();
}

void GifReader::skip_sub_blocks() {
    while (const std::uint8_t size = read_byte()) read_exactly(std::span{block_}.first(size));
    block_size_ = block_at_ = 0;
}

const GifImage& GifReader::read_image() {
    image_.left = read_u16();
    image_.top = read_u16();
    image_.width = read_u16();
    image_.height = read_u16();
    const std::uint8_t flags = read_byte();
    image_.interlaced = (flags & interlaced_flag) != 0;
    read_colour_table(flags, image_.colour_table);
    const std::uint8_t code_size = read_byte();
    if (code_size > gif_largest_code_size) fail(GifReadError::code_size_too_big, code_size);
    image_.control = control_;
    control_ = GifControl{};

    image_open_ = true;
    rows_left_ = image_.width == 0 ? 0 : image_.height;
    pass_ = 0;
    next_row_ = 0;
    block_size_ = block_at_ = 0;
    code_size_ = code_size;
    clear_code_ = 1u << code_size;
    bits_ = bit_count_ = 0;
    stacked_ = 0;
    start_codes();
    return image_;
}

std::uint16_t GifReader::read_row(std::span<std::uint8_t> row) {
    if (rows_left_ == 0 || row.size() != image_.width) throw std::invalid_argument("no such row of the GIF image");
    decode(row);
    const auto y = static_cast<std::uint16_t>(next_row_);
    if (!image_.interlaced) {
        ++next_row_;
    } else {
        next_row_ += pass_step[pass_];
        while (next_row_ >= image_.height && pass_ + 1 < pass_start.size()) next_row_ = pass_start[++pass_];
    }
    if (--rows_left_ == 0) {
        skip_sub_blocks();
        image_open_ = false;
    }
    return y;
}

// A sub-block of no bytes ends the data: where a code still has to come, the image is cut short.
std::uint8_t GifReader::next_data_byte() {
    if (block_at_ == block_size_) {
        const std::uint8_t size = read_byte();
        if (size == 0) fail(GifReadError::data_cut_short);
        read_exactly(std::span{block_}.first(size));
        block_size_ = size;
        block_at_ = 0;
    }
    return block_[block_at_++];
}

// Codes are packed from the lowest bit of each byte up. A code one bit wider is read once the
// count of codes read since the clear passes the codes that the narrower width can hold; at
// 12 bits the width stays, as it does once the table is full and no clear code comes.
std::uint32_t GifReader::read_code() {
    while (bit_count_ < code_bits_) {
        bits_ |= std::uint32_t{next_data_byte()} << bit_count_;
        bit_count_ += bits_per_byte;
    }
    const std::uint32_t code = bits_ & ((1u << code_bits_) - 1);
    bits_ >>= code_bits_;
    bit_count_ -= code_bits_;
    if (running_ <= lzw_table_size) {
        ++running_;
        if (running_ > code_limit_ && code_bits_ < longest_code_bits) {
            code_limit_ <<= 1;
            ++code_bits_;
        }
    }
    return code;
}

void GifReader::start_codes() {
    free_ = running_ = clear_code_ + 2;
    code_bits_ = code_size_ + 1;
    code_limit_ = 1u << code_bits_;
    last_code_ = no_code;
}

// Invariant: a code is read only when the stack is empty; the bytes of its string that out has
// no room for stay on the stack for the next call.
void GifReader::decode(std::span<std::uint8_t> out) {
    std::size_t at = 0;
    while (stacked_ > 0 && at < out.size()) out[at++] = stack_[--stacked_];
    const std::uint32_t end_code = clear_code_ + 1;
    while (at < out.size()) {
        const std::uint32_t code = read_code();
        if (code == end_code) fail(GifReadError::data_cut_short);
        if (code == clear_code_) {
            start_codes();
            continue;
        }
        // The first byte of the code's string: the suffix of the code that this one adds.
        std::uint32_t first = code;
        if (code < clear_code_) {
            out[at++] = static_cast<std::uint8_t>(code);
        } else {
            const bool in_table = code < free_;
            std::uint32_t trace = code;
            if (!in_table) {
                // The code about to be added is the last code's string and that string's first
                // byte, filled in below; a code past it stands for nothing and is read as the
                // last code's string and unknown_code_byte.
                if (last_code_ == no_code) fail(GifReadError::damaged_data);
                stack_[stacked_++] = unknown_code_byte;
                trace = last_code_;
            }
            // A string ends in a single byte. One that leads to a code not in the table (the
            // prefix of an entry added after a code past the next free one) is damaged.
            while (stacked_ < longest_string && trace > clear_code_ && trace < free_) {
                stack_[stacked_++] = suffix_[trace];
                trace = prefix_[trace];
            }
            if (stacked_ >= longest_string || trace > clear_code_) fail(GifReadError::damaged_data);
            stack_[stacked_++] = static_cast<std::uint8_t>(trace);
            first = trace;
            if (!in_table && code == free_) stack_[0] = static_cast<std::uint8_t>(first);
            if (!in_table && code != free_) first = unknown_code_byte;
            while (stacked_ > 0 && at < out.size()) out[at++] = stack_[--stacked_];
        }
        if (last_code_ != no_code && free_ < lzw_table_size) {
            prefix_[free_] = static_cast<std::uint16_t>(last_code_);
            suffix_[free_] = static_cast<std::uint8_t>(first);
            ++free_;
        }
        last_code_ = code;
    }
}

}  // namespace spritegif

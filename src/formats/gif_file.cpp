/*
 * Builds GIF files in memory by appending blocks to a byte vector. A still GIF is header, graphic
 * control, image and trailer in one call. An animation starts with a header whose screen size is
 * 0, takes frames one by one while tracking the largest width and height, and has the screen size
 * and the frames' top positions written in place by finish. Images encoded earlier by append_image
 * can be put in as they are. The highest colour index ties the parts together, as it decides both
 * the table's length and the LZW code size.
 */
#include "formats/gif_file.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "formats/gif_blocks.hpp"

namespace spritegif {

namespace {

using namespace gif_blocks;

constexpr std::string_view gif_signature = "GIF89a";
// Global colour table present, 8 bits a primary (7 + 1), not sorted; the low 3 bits n give
// 2^(n + 1) entries.
constexpr std::uint8_t screen_flags = 0xF0;
constexpr std::uint8_t background_index = 0;
constexpr std::uint8_t no_aspect_ratio = 0;
// finish writes the screen size over the header at this offset, so it must be where
// append_gif_header puts it: right after the signature.
static_assert(gif_screen_size_offset == gif_signature.size());

constexpr std::uint8_t block_terminator = 0x00;

constexpr std::uint8_t application_label = 0xFF;
constexpr std::string_view loop_application = "NETSCAPE2.0";
constexpr std::uint8_t loop_sub_block_size = 3;
constexpr std::uint8_t loop_sub_block_id = 1;
constexpr std::uint16_t loop_for_ever = 0;

// The separator, four 16-bit numbers (left, top, width, height) and the flags: 1 + 8 + 1.
constexpr std::size_t image_descriptor_size = 10;
constexpr std::uint8_t image_flags = 0x00;  // no local colour table, not interlaced

// GIF stores numbers low byte first: 300 goes out as 0x2C, 0x01.
void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Bytes made by append_image start with an image descriptor.
void check_image(std::span<const std::uint8_t> image) {
    // The length is tested first, so that an empty span is not indexed.
    if (image.size() < image_descriptor_size || image[0] != image_separator)
        throw std::invalid_argument("not an image made by append_image");
}

void append_text(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The bits that index and every one below it take: 0 for index 0.
int index_bits(std::uint8_t index) { return static_cast<int>(std::bit_width(unsigned{index})); }

}  // namespace

// The limit comes first, so a frame too wide and without rows counts as too big. Callers cast
// width and height to 16 bits after an ok.
GifStatus check_gif_frame(std::int32_t width, std::int32_t height) {
    if (width > gif_max_dimension || height > gif_max_dimension) return GifStatus::frame_too_big;
    if (width < 1 || height < 1) return GifStatus::frame_has_no_rows;
    return GifStatus::ok;
}

// width and height must not be negative, as they are cast to an unsigned type. A raster shorter
// than their product is searched as far as it goes, and an empty one gives 0.
std::uint8_t highest_index(std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height) {
    const std::span<const std::uint8_t> pixels =
        raster.first(std::min(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), raster.size()));
    // A block of fixed size at a time, which the compiler takes in vector registers; a frame of
    // rich colours ends the search at its first 255.
    constexpr std::size_t block = 64;
    constexpr std::uint8_t most = 255;
    std::uint8_t highest = 0;
    std::size_t at = 0;
    for (; pixels.size() - at >= block; at += block) {
        for (std::size_t k = 0; k < block; ++k) highest = std::max(highest, pixels[at + k]);
        // Tested once a block and not once a pixel, which would hinder the vector form.
        if (highest == most) return most;
    }
    // What is left after the whole blocks: of 130 pixels, the last 2.
    for (; at < pixels.size(); ++at) highest = std::max(highest, pixels[at]);
    return highest;
}

// The smallest power of two that has a place for the index, and at least 2, the shortest table GIF
// can state. Index 4 takes 3 bits and gives 8 entries, index 255 gives 256.
std::size_t gif_table_entries(std::uint8_t highest_index) {
    return std::size_t{1} << std::max(1, index_bits(highest_index));
}

// The bits that the highest index takes, but not below the encoder's least size, which holds even
// for a raster of nothing but 0.
std::uint8_t gif_minimum_code_size(std::uint8_t highest_index) {
    return static_cast<std::uint8_t>(std::max(int{lzw_least_minimum_code_size}, index_bits(highest_index)));
}

void append_gif_header(std::vector<std::uint8_t>& out, std::uint16_t screen_width, std::uint16_t screen_height,
                       std::span<const std::uint8_t, palette_size> colour_table, std::uint8_t highest_index) {
    const std::size_t entries = gif_table_entries(highest_index);
    append_text(out, gif_signature);
    append_u16(out, screen_width);
    append_u16(out, screen_height);
    // The low bits hold n for 2^(n + 1) entries: for 8 entries bit_width is 4 and n is 2, for 256
    // it is 9 and n is 7.
    out.push_back(static_cast<std::uint8_t>(screen_flags | (std::bit_width(entries) - 2)));
    out.push_back(background_index);
    out.push_back(no_aspect_ratio);
    // Copies the first entries colours of the table and no more; a reader finds the next block by
    // the length stated in the flags.
    out.insert(out.end(), colour_table.begin(), colour_table.begin() + static_cast<std::ptrdiff_t>(entries * palette_entry_size));
}

// The application extension that browsers and viewers know for repeating: an 11-byte name, then a
// sub-block of 3 bytes, its id and the 16-bit count, where 0 means without end.
void append_loop_extension(std::vector<std::uint8_t>& out) {
    out.push_back(extension_introducer);
    out.push_back(application_label);
    out.push_back(static_cast<std::uint8_t>(loop_application.size()));
    append_text(out, loop_application);
    out.push_back(loop_sub_block_size);
    out.push_back(loop_sub_block_id);
    append_u16(out, loop_for_ever);
    out.push_back(block_terminator);
}

void append_graphic_control(std::vector<std::uint8_t>& out, GifDisposal disposal, std::uint16_t delay) {
    out.push_back(extension_introducer);
    out.push_back(graphic_control_label);
    out.push_back(graphic_control_size);
    // The transparency bit is set in every graphic control, so gif_transparent_index shows through
    // whatever the disposal.
    out.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(disposal) << disposal_shift | transparent_flag));
    append_u16(out, delay);
    out.push_back(gif_transparent_index);
    out.push_back(block_terminator);
}

// Finds the highest index itself. The size is checked before that search, as a negative side would
// become a huge unsigned number there.
GifStatus append_image(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> raster, std::int32_t width,
                       std::int32_t height, LzwEncoder& encoder) {
    const GifStatus status = check_gif_frame(width, height);
    if (status != GifStatus::ok) return status;
    return append_image(out, raster, width, height, highest_index(raster, width, height), encoder);
}

// highest_index must be no lower than the largest index in the raster, or the code size would be
// too small for some pixels. A refused size leaves out as it was.
GifStatus append_image(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> raster, std::int32_t width,
                       std::int32_t height, std::uint8_t highest_index, LzwEncoder& encoder) {
    const GifStatus status = check_gif_frame(width, height);
    if (status != GifStatus::ok) return status;
    out.push_back(image_separator);
    // Left and top, both 0. finish may later overwrite the top of an animation's image.
    append_u16(out, 0);
    append_u16(out, 0);
    append_u16(out, static_cast<std::uint16_t>(width));
    append_u16(out, static_cast<std::uint16_t>(height));
    out.push_back(image_flags);
    encoder.encode(raster, static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                   gif_minimum_code_size(highest_index), out);
    return GifStatus::ok;
}

void append_trailer(std::vector<std::uint8_t>& out) { out.push_back(trailer); }

// The same byte order as append_u16, but as an array, to be copied over bytes already written.
std::array<std::uint8_t, 4> gif_screen_size(std::uint16_t width, std::uint16_t height) {
    return {static_cast<std::uint8_t>(width & 0xFF), static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8)};
}

std::array<std::uint8_t, 2> gif_image_top(std::uint16_t top) {
    return {static_cast<std::uint8_t>(top & 0xFF), static_cast<std::uint8_t>(top >> 8)};
}

GifStatus append_still_gif(std::vector<std::uint8_t>& out, std::span<const std::uint8_t, palette_size> colour_table,
                           std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                           LzwEncoder& encoder) {
    const GifStatus status = check_gif_frame(width, height);
    if (status != GifStatus::ok) return status;
    // Found once and used for both the header and the image, so that the table and the code size
    // agree.
    const std::uint8_t highest = highest_index(raster, width, height);
    append_gif_header(out, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), colour_table, highest);
    append_graphic_control(out, GifDisposal::unspecified, 0);
    // The size has passed the same check above, so the status can be dropped.
    static_cast<void>(append_image(out, raster, width, height, highest, encoder));
    append_trailer(out);
    return GifStatus::ok;
}

// Unlike append_still_gif it does not check the size, which must already have passed
// check_gif_frame. highest_index must cover the image's indices, or the table would be too short
// for them. An image that does not start as one throws before anything is written.
void append_still_gif_of_image(std::vector<std::uint8_t>& out, std::span<const std::uint8_t, palette_size> colour_table,
                               std::span<const std::uint8_t> image, std::int32_t width, std::int32_t height,
                               std::uint8_t highest_index) {
    check_image(image);
    append_gif_header(out, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), colour_table,
                      highest_index);
    append_graphic_control(out, GifDisposal::unspecified, 0);
    out.insert(out.end(), image.begin(), image.end());
    append_trailer(out);
}

GifAnimation::GifAnimation(std::span<const std::uint8_t, palette_size> colour_table, AnimationOptions options)
    : options_(options) {
    // The frames are not known yet, so the screen size is 0 until finish, and the table is sized
    // by gif_every_index instead of by a search.
    append_gif_header(bytes_, 0, 0, colour_table, gif_every_index);
    append_loop_extension(bytes_);
}

GifStatus GifAnimation::add_frame(std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                                  LzwEncoder& encoder) {
    const GifStatus status = check_gif_frame(width, height);
    if (status != GifStatus::ok) return status;
    // Each frame is cleared before the next is drawn; otherwise the earlier one would show through
    // transparent pixels, or around a smaller frame.
    append_graphic_control(bytes_, GifDisposal::restore_background, options_.delay);
    // Taken after the graphic control, as the top's offset counts from the image separator.
    const std::size_t image_start = bytes_.size();
    static_cast<void>(append_image(bytes_, raster, width, height, encoder));
    count_frame(image_start, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    return GifStatus::ok;
}

// width and height must be those the image was encoded with: they go into the screen size and the
// anchoring, and are not compared with the descriptor.
void GifAnimation::add_image(std::span<const std::uint8_t> image, std::int32_t width, std::int32_t height) {
    check_image(image);
    append_graphic_control(bytes_, GifDisposal::restore_background, options_.delay);
    const std::size_t image_start = bytes_.size();
    bytes_.insert(bytes_.end(), image.begin(), image.end());
    count_frame(image_start, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
}

void GifAnimation::count_frame(std::size_t image_start, std::uint16_t width, std::uint16_t height) {
    // Kept as an offset and not a pointer, since bytes_ may move as it grows.
    images_.push_back({image_start + gif_image_top_offset, height});
    screen_width_ = std::max(screen_width_, width);
    screen_height_ = std::max(screen_height_, height);
    ++frame_count_;
}

// Callable on an rvalue only, because it gives the bytes away; the animation is not to be used
// afterwards.
std::vector<std::uint8_t> GifAnimation::finish() && {
    const auto screen = gif_screen_size(screen_width_, screen_height_);
    std::copy(screen.begin(), screen.end(), bytes_.begin() + gif_screen_size_offset);
    // Has to wait until now, as the tallest frame is known only after the last. On a screen 100
    // high a frame of 60 gets top 40; the difference is never negative, since the screen is the
    // maximum of the heights. With another anchor the tops stay 0.
    if (options_.anchor == FrameAnchor::bottom) {
        for (const PlacedImage& image : images_) {
            const auto top = gif_image_top(static_cast<std::uint16_t>(screen_height_ - image.height));
            std::copy(top.begin(), top.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(image.top_offset));
        }
    }
    append_trailer(bytes_);
    return std::move(bytes_);
}

}  // namespace spritegif

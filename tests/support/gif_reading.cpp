/*
 * Turns a GIF in memory into GifContents through giflib, and works out the colour table and code
 * size that fit a given set of indices. read_gif lets giflib decode the whole file first; then
 * minimum_code_sizes walks the same bytes a second time, and its results are matched to the images
 * by position. A refusal by giflib or a malformed loop extension throws, while a walk that ends
 * early just leaves the later sizes unset.
 */
#include "support/gif_reading.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/giflib_memory.hpp"

namespace test_support {

namespace {

constexpr std::string_view loop_application = "NETSCAPE2.0";
constexpr int loop_sub_block_size = 3;

// The loop count is the sub-block after an application block named NETSCAPE2.0: 1, count.
int loop_count_in(const ExtensionBlock* blocks, int count) {
    for (int i = 0; i + 1 < count; ++i) {
        const ExtensionBlock& name = blocks[i];
        const ExtensionBlock& data = blocks[i + 1];
        if (name.Function != APPLICATION_EXT_FUNC_CODE ||
            std::string_view(reinterpret_cast<const char*>(name.Bytes), static_cast<std::size_t>(name.ByteCount)) != loop_application)
            continue;
        // The size is checked before Bytes is read, so the three accesses stay within the block.
        if (data.Function != CONTINUE_EXT_FUNC_CODE || data.ByteCount != loop_sub_block_size || data.Bytes[0] != 1)
            throw std::runtime_error("a NETSCAPE2.0 extension without its loop sub-block");
        // Least significant byte first: 01 2C 01 holds the count 300. A count of 0 is a found
        // count, unlike the -1 below.
        return data.Bytes[1] | data.Bytes[2] << 8;
    }
    return -1;
}

// giflib keeps no image's minimum code size: it is read here from the blocks of a file that
// giflib took, an image's in the byte after its descriptor. Blocks that end early or are of no
// known kind end the walk with the sizes read so far.
std::vector<int> minimum_code_sizes(const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t screen_end = 13;
    constexpr std::size_t screen_flags_at = 10;
    constexpr std::size_t descriptor_size = 10;
    constexpr std::uint8_t table_present = 0x80;
    constexpr std::uint8_t table_bits = 0x07;
    std::size_t at = screen_end;
    struct Ended {};
    const auto byte = [&](std::size_t offset) {
        // Every read goes through this check, so at may jump past the end of a short file: the
        // next read throws Ended and the walk stops.
        if (offset >= bytes.size()) throw Ended{};
        return bytes[offset];
    };
    const auto table_size = [&](std::uint8_t flags) {
        return (flags & table_present) != 0 ? std::size_t{3} << ((flags & table_bits) + 1) : 0;
    };
    const auto skip_sub_blocks = [&] {
        while (const std::uint8_t length = byte(at++)) at += length;
    };
    std::vector<int> sizes;
    try {
        at += table_size(byte(screen_flags_at));
        for (;;) {
            const std::uint8_t introducer = byte(at++);
            if (introducer == 0x21) {
                ++at;
                skip_sub_blocks();
            } else if (introducer == 0x2C) {
                // at is already past the introducer, so the flags, last of the descriptor's 10
                // bytes, lie 8 further on.
                const std::uint8_t flags = byte(at + descriptor_size - 2);
                at += descriptor_size - 1 + table_size(flags);
                // Recorded before the data is skipped, so an image whose sub-blocks break off
                // still has its size.
                sizes.push_back(byte(at++));
                skip_sub_blocks();
            } else {
                return sizes;
            }
        }
    } catch (const Ended&) {
        return sizes;
    }
}

}  // namespace

std::vector<std::uint8_t> still_colour_table(const std::vector<std::uint8_t>& palette, const std::vector<std::uint8_t>& indices) {
    const std::uint8_t highest = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
    // Doubles from 2 until highest is a valid index: 4 gives 8 entries or 24 bytes, 255 gives 256.
    // The palette must hold that many, as its length is not checked.
    std::size_t entries = 2;
    while (entries <= highest) entries *= 2;
    return {palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(3 * entries)};
}

int least_minimum_code_size(const std::vector<std::uint8_t>& indices) {
    const std::uint8_t highest = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
    // A highest index of 3 stays at 2 bits, 4 takes 3 and 255 takes 8; no indices count as 0.
    int bits = 2;
    while ((1 << bits) <= highest) ++bits;
    return bits;
}

GifContents read_gif(const std::vector<std::uint8_t>& bytes) {
    // Must outlive gif, which is closed first because it is declared later.
    MemoryReader reader{bytes};
    int error = 0;
    const GiflibFile gif{DGifOpen(&reader, read_from_memory, &error)};
    if (!gif) throw std::runtime_error(std::string("DGifOpen: ") + GifErrorString(error));
    if (DGifSlurp(gif.get()) != GIF_OK) throw std::runtime_error(std::string("DGifSlurp: ") + GifErrorString(gif->Error));

    GifContents contents;
    contents.screen_width = gif->SWidth;
    contents.screen_height = gif->SHeight;
    contents.background_index = gif->SBackGroundColor;
    if (const ColorMapObject* map = gif->SColorMap)
        for (int i = 0; i < map->ColorCount; ++i)
            contents.colour_table.insert(contents.colour_table.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& saved = gif->SavedImages[i];
        const GifImageDesc& place = saved.ImageDesc;
        GifImage image;
        image.left = place.Left;
        image.top = place.Top;
        image.width = place.Width;
        image.height = place.Height;
        image.interlaced = place.Interlace;
        image.local_colour_table = place.ColorMap != nullptr;
        image.indices.assign(saved.RasterBits, saved.RasterBits + static_cast<std::ptrdiff_t>(place.Width) * place.Height);
        GraphicsControlBlock control{};
        image.graphic_control = DGifSavedExtensionToGCB(gif.get(), i, &control) == GIF_OK;
        if (image.graphic_control) {
            image.disposal = control.DisposalMode;
            image.delay = control.DelayTime;
            image.transparent_index = control.TransparentColor;
        }
        // giflib hangs extensions on the image after them, so each image's are searched. An image
        // without a loop count leaves an earlier one in place.
        const int loop_count = loop_count_in(saved.ExtensionBlocks, saved.ExtensionBlockCount);
        if (loop_count >= 0) contents.loop_count = loop_count;
        contents.images.push_back(std::move(image));
    }
    // The walk may find fewer sizes than giflib found images; those left over keep 0.
    const std::vector<int> code_sizes = minimum_code_sizes(bytes);
    for (std::size_t i = 0; i < std::min(code_sizes.size(), contents.images.size()); ++i)
        contents.images[i].minimum_code_size = code_sizes[i];
    return contents;
}

}  // namespace test_support

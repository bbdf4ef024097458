/*
 * Reads one GIF with the core's reader and with giflib and words the first difference between the
 * two results. gif_reader_difference first has cut_at walk the blocks and shortens the GIF if a
 * place to cut is found, then turns each reader's output into the same kind of Reading and
 * compares the two. Both readers get the same bytes, cut or whole. A refusal is a result like any
 * other here, kept along with the frames read before it.
 */
#include "support/gif_comparison.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/byte_stream.hpp"
#include "core/sprite_stream.hpp"
#include "formats/gif_reader.hpp"
#include "support/giflib_memory.hpp"

namespace test_support {

namespace {

using Bytes = std::vector<std::uint8_t>;

// One frame as either reader gives it.
struct Frame {
    // Both readers fill Frame by position in braces, so the order of the fields must match those
    // two lists.
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    Bytes local_table;
    int disposal = 0, delay = 0, transparent = -1;
    Bytes indices;
    // Compares every field, so a field added here takes part in the comparison at once, though
    // describe has to be told of it.
    bool operator==(const Frame&) const = default;
};

// refused does not empty frames: those read before the failure stay, and gif_reader_difference
// compares them too.
struct Reading {
    bool refused = false;
    int screen_width = 0, screen_height = 0;
    Bytes global_table;
    std::vector<Frame> frames;  // those read whole
};

// A GifReadFailure ends the reading but keeps what was stored before it; other exceptions pass
// through to the caller.
Reading read_with_core(std::span<const std::uint8_t> gif) {
    Reading reading;
    spritegif::MemoryStream stream{gif};
    try {
        spritegif::GifReader reader{stream};
        const spritegif::GifScreen& screen = reader.screen();
        reading.screen_width = screen.width;
        reading.screen_height = screen.height;
        reading.global_table.assign(screen.colour_table.colours.begin(),
                                    screen.colour_table.colours.begin() + static_cast<std::ptrdiff_t>(3 * screen.colour_table.count));
        while (reader.next_image()) {
            const spritegif::GifImage& image = reader.read_image();
            Frame frame{image.left, image.top, image.width, image.height, image.interlaced,
                        Bytes(image.colour_table.colours.begin(),
                              image.colour_table.colours.begin() + static_cast<std::ptrdiff_t>(3 * image.colour_table.count)),
                        image.control.disposal, image.control.delay,
                        image.control.transparent ? int{*image.control.transparent} : -1, {}};
            frame.indices.resize(std::size_t{image.width} * image.height);
            Bytes row(image.width);
            for (int rows = 0; rows < image.height && image.width > 0; ++rows) {
                // read_row says which row it delivered, and the copy goes to that place: an
                // interlaced image ends up top row first, as giflib's raster is.
                const std::uint16_t y = reader.read_row(row);
                std::copy(row.begin(), row.end(), frame.indices.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * image.width));
            }
            // Stored only after its last row, so a frame whose data fails midway is left out.
            reading.frames.push_back(std::move(frame));
        }
    } catch (const spritegif::GifReadFailure&) {
        reading.refused = true;
    }
    reading.refused = reading.refused || reading.frames.empty();
    return reading;
}

Bytes table_of(const ColorMapObject* map) {
    Bytes table;
    if (map != nullptr)
        for (int i = 0; i < map->ColorCount; ++i) table.insert(table.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return table;
}

Reading read_with_giflib(std::span<const std::uint8_t> gif) {
    Reading reading;
    // Declared before file, so that it is still there when file is closed on return.
    MemoryReader memory{gif};
    int error = 0;
    const GiflibFile file{DGifOpen(&memory, read_from_memory, &error)};
    if (!file) {
        reading.refused = true;
        return reading;
    }
    // The screen and frames are taken even after a failure, as the frames before it are still
    // compared.
    reading.refused = DGifSlurp(file.get()) != GIF_OK;
    reading.screen_width = file->SWidth;
    reading.screen_height = file->SHeight;
    reading.global_table = table_of(file->SColorMap);
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& saved = file->SavedImages[i];
        const GifImageDesc& place = saved.ImageDesc;
        Frame frame{place.Left, place.Top, place.Width, place.Height, place.Interlace, table_of(place.ColorMap), 0, 0, -1, {}};
        // The last graphic control of 4 bytes before the frame counts.
        for (int k = 0; k < saved.ExtensionBlockCount; ++k) {
            const ExtensionBlock& block = saved.ExtensionBlocks[k];
            GraphicsControlBlock control{};
            if (block.Function == GRAPHICS_EXT_FUNC_CODE && DGifExtensionToGCB(static_cast<std::size_t>(block.ByteCount), block.Bytes, &control) == GIF_OK) {
                // A later control overwrites an earlier one, and a block of another size leaves
                // the values as they are.
                frame.disposal = control.DisposalMode;
                frame.delay = control.DelayTime;
                frame.transparent = control.TransparentColor;
            }
        }
        // After a failed read a frame may have no raster; its indices then stay empty.
        if (saved.RasterBits != nullptr)
            frame.indices.assign(saved.RasterBits, saved.RasterBits + static_cast<std::ptrdiff_t>(place.Width) * place.Height);
        reading.frames.push_back(std::move(frame));
    }
    return reading;
}

std::uint32_t u16_at(std::span<const std::uint8_t> gif, std::size_t at) { return gif[at] | std::uint32_t{gif[at + 1]} << 8; }

// Where the GIF is to be cut (see gif_reader_difference), found by walking its blocks; nothing
// where the walk comes to the end first.
std::optional<std::size_t> cut_at(std::span<const std::uint8_t> gif) {
    constexpr std::size_t screen_end = 13, descriptor_size = 10;
    if (gif.size() < screen_end) return std::nullopt;
    // The low three bits n stand for 2^(n + 1) colours of 3 bytes: flags 80 give 6 bytes, 87 give
    // 768.
    const auto table_size = [](std::uint8_t flags) { return (flags & 0x80) != 0 ? std::size_t{3} << ((flags & 7) + 1) : 0; };
    std::size_t at = screen_end + table_size(gif[10]);
    const auto skip_sub_blocks = [&] {
        while (at < gif.size()) {
            const std::size_t size = gif[at];
            // May step past the end in a GIF cut short; the loops' bounds checks then end the
            // walk.
            at += 1 + size;
            if (size == 0) return;
        }
    };
    while (at < gif.size()) {
        const std::size_t record = at;
        if (gif[at] == 0x21) {
            if (at + 2 >= gif.size()) return std::nullopt;
            if (gif[at + 2] == 0) return record;
            // Past the introducer and the label, onto the first sub-block's length.
            at += 2;
            skip_sub_blocks();
        } else if (gif[at] == 0x2C) {
            if (at + descriptor_size > gif.size()) return std::nullopt;
            const std::uint64_t pixels = std::uint64_t{u16_at(gif, at + 5)} * u16_at(gif, at + 7);
            if (pixels == 0 || pixels > spritegif::raster_size) return record;
            // The 1 is the minimum code size byte, between the colour table and the first
            // sub-block.
            at += descriptor_size + table_size(gif[at + 9]) + 1;
            skip_sub_blocks();
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string describe(const Frame& frame) {
    return std::to_string(frame.width) + " x " + std::to_string(frame.height) + " at " + std::to_string(frame.left) + ", " +
           std::to_string(frame.top) + (frame.interlaced ? ", interlaced" : "") + ", " + std::to_string(frame.local_table.size() / 3) +
           " local colours, disposal " + std::to_string(frame.disposal) + ", delay " + std::to_string(frame.delay) +
           ", transparent " + std::to_string(frame.transparent);
}

}  // namespace

std::string gif_reader_difference(std::span<const std::uint8_t> gif) {
    // gif is made to point into cut, which therefore has to live to the end of the function.
    Bytes cut;
    if (const std::optional<std::size_t> at = cut_at(gif)) {
        cut.assign(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(*at));
        cut.push_back(0x3B);
        gif = cut;
    }
    const Reading core = read_with_core(gif);
    const Reading giflib = read_with_giflib(gif);
    if (core.refused != giflib.refused)
        return std::string{core.refused ? "the core refuses" : "giflib refuses"} + " what the other reads (" +
               std::to_string(core.frames.size()) + " and " + std::to_string(giflib.frames.size()) + " frames)";
    // From here on both refused or neither did. Where both refused, giflib may hold more frames
    // than the core but not fewer, which also keeps the index into its frames in range below.
    if (core.refused && giflib.frames.size() < core.frames.size())
        return "giflib refuses before frame " + std::to_string(giflib.frames.size()) + ", which the core reads whole";
    if (!core.refused) {
        if (core.screen_width != giflib.screen_width || core.screen_height != giflib.screen_height)
            return "another screen size";
        if (core.global_table != giflib.global_table) return "another global colour table";
        if (core.frames.size() != giflib.frames.size())
            return std::to_string(core.frames.size()) + " frames against " + std::to_string(giflib.frames.size());
    }
    for (std::size_t i = 0; i < core.frames.size(); ++i) {
        const Frame& ours = core.frames[i];
        const Frame& theirs = giflib.frames[i];
        if (ours == theirs) continue;
        std::string difference = "frame " + std::to_string(i) + ": " + describe(ours) + " against " + describe(theirs);
        if (ours.indices != theirs.indices) {
            // Where one list is the start of the other, the position is the shorter one's length:
            // 4 indices against 6 that begin alike differ from pixel 4.
            const auto [mine, other] = std::mismatch(ours.indices.begin(), ours.indices.end(), theirs.indices.begin(), theirs.indices.end());
            difference += "; indices differ from pixel " + std::to_string(mine - ours.indices.begin());
        }
        return difference;
    }
    return "";
}

}  // namespace test_support

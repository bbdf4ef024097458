#pragma once

// GIF89a files of palette-index frames, built in memory; the caller writes them out. The parts,
// in file order, all numbers little-endian u16:
//
//   header             "GIF89a"
//   logical screen     width, height, flags 0xF0 | n - 1 (a global colour table of 2^n entries,
//                      8 bits a primary), background index 0, pixel aspect 0
//   colour table       2^n x red, green, blue: the palette's first entries, in its order
//   loop extension     0x21 0xFF 11 "NETSCAPE2.0" 3 1 count(0 = for ever) 0    (animations only)
//   per frame:
//     graphic control  0x21 0xF9 4 flags(disposal << 2 | 1 = transparent) delay(1/100 s)
//                      transparent index 0, 0
//     image            0x2C left 0, top 0, width, height, flags 0 (no local colour table, rows
//                      in order), then the image data of gif_lzw.hpp
//   trailer            0x3B
//
// Every pixel keeps its palette index; index 0 is transparent. Nothing is renumbered and no
// frame cropped, so that the way back reads every index and every frame's size: a still GIF's
// table ends at the power of two past its frame's highest index, an animation's holds all 256
// entries (it is written before the frames are known), and each frame's minimum code size is
// the least its own highest index allows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/gif_lzw.hpp"
#include "core/palette.hpp"
#include "formats/image_format.hpp"

namespace spritegif {

// A GIF stores sizes in 16 bits.
inline constexpr std::int32_t gif_max_dimension = 65535;
inline constexpr std::uint8_t gif_transparent_index = 0;

enum class GifDisposal : std::uint8_t {
    unspecified = 0,
    restore_background = 2,  // the frame's place is cleared before the next frame
};

// What a frame is refused for: a GIF image is 1 to gif_max_dimension pixels wide and high.
enum class GifStatus {
    ok,
    frame_too_big,      // wider or taller than gif_max_dimension; checked first
    frame_has_no_rows,  // height below 1 (a width below 1 leaves no row either)
};
[[nodiscard]] GifStatus check_gif_frame(std::int32_t width, std::int32_t height);

// The highest palette index among the width x height pixels of a raster that holds them.
[[nodiscard]] std::uint8_t highest_index(std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height);
// The entries of a colour table that holds the indices up to highest_index: a power of two,
// 2 at least (a GIF's smallest table), 256 at most.
[[nodiscard]] std::size_t gif_table_entries(std::uint8_t highest_index);
// The least minimum code size whose single codes hold the indices up to highest_index: 2 to 8.
[[nodiscard]] std::uint8_t gif_minimum_code_size(std::uint8_t highest_index);
inline constexpr std::uint8_t gif_every_index = 255;

// The building blocks. Each appends its part to out. The colour table holds the palette's
// entries up to highest_index, rounded up to a power of two (gif_every_index: all 256).
void append_gif_header(std::vector<std::uint8_t>& out, std::uint16_t screen_width, std::uint16_t screen_height,
                       std::span<const std::uint8_t, palette_size> colour_table, std::uint8_t highest_index);
void append_loop_extension(std::vector<std::uint8_t>& out);
void append_graphic_control(std::vector<std::uint8_t>& out, GifDisposal disposal, std::uint16_t delay);
// The frame's image at the top left of the screen (gif_image_top places it lower), its raster as LzwEncoder::encode takes it
// (row 0 at the bottom, width x height bytes), at the minimum code size of its highest index
// (the raster's own where not given). Appends nothing to a refused frame.
[[nodiscard]] GifStatus append_image(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> raster,
                                     std::int32_t width, std::int32_t height, LzwEncoder& encoder);
[[nodiscard]] GifStatus append_image(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> raster,
                                     std::int32_t width, std::int32_t height, std::uint8_t highest_index,
                                     LzwEncoder& encoder);
void append_trailer(std::vector<std::uint8_t>& out);

// A whole GIF of one frame, its screen the frame's size, its colour table cut after the frame's
// highest index, without delay or disposal. Appends nothing to a refused frame.
[[nodiscard]] GifStatus append_still_gif(std::vector<std::uint8_t>& out, std::span<const std::uint8_t, palette_size> colour_table,
                                         std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                                         LzwEncoder& encoder);

// The same GIF of a frame of width x height and the highest index given, encoded elsewhere
// (another thread) by append_image, which said ok.
void append_still_gif_of_image(std::vector<std::uint8_t>& out, std::span<const std::uint8_t, palette_size> colour_table,
                               std::span<const std::uint8_t> image, std::int32_t width, std::int32_t height,
                               std::uint8_t highest_index);

// The screen's width and height as the header holds them, at gif_screen_size_offset: an
// animation learns them at its end.
inline constexpr std::size_t gif_screen_size_offset = 6;
std::array<std::uint8_t, 4> gif_screen_size(std::uint16_t width, std::uint16_t height);
// An image's top as its descriptor holds it, at gif_image_top_offset from the descriptor's
// start: an animation that stands its frames on the screen's bottom learns it at its end.
inline constexpr std::size_t gif_image_top_offset = 3;
std::array<std::uint8_t, 2> gif_image_top(std::uint16_t top);

// An animated GIF, frames added in order: it loops for ever, shows each frame for the options'
// delay, clears its place before the next (restore_background), and its screen is as wide as
// the widest and as tall as the tallest frame, written into the header when it is done, as are
// the tops of frames anchored at the bottom.
class GifAnimation {
public:
    explicit GifAnimation(std::span<const std::uint8_t, palette_size> colour_table, AnimationOptions options = {});

    // Encodes the frame here. A refused frame leaves the animation as it was.
    [[nodiscard]] GifStatus add_frame(std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                                      LzwEncoder& encoder);
    // A frame of width x height encoded elsewhere (another thread) by append_image, which said ok.
    void add_image(std::span<const std::uint8_t> image, std::int32_t width, std::int32_t height);

    std::int32_t frame_count() const { return frame_count_; }
    // The whole file, taken out of the animation: std::move(animation).finish(). An animation
    // of no frames is no GIF to write: its screen is 0 x 0.
    std::vector<std::uint8_t> finish() &&;

private:
    void count_frame(std::size_t image_start, std::uint16_t width, std::uint16_t height);

    struct PlacedImage {
        std::size_t top_offset;
        std::uint16_t height;
    };

    AnimationOptions options_;
    std::vector<std::uint8_t> bytes_;
    std::vector<PlacedImage> images_;
    std::uint16_t screen_width_ = 0;
    std::uint16_t screen_height_ = 0;
    std::int32_t frame_count_ = 0;
};

}  // namespace spritegif

#pragma once

// PNG files of palette-index frames, and APNG animations of them, built in memory; the caller
// writes them out. Every number is a big-endian u32 unless said otherwise.
//
//   signature   0x89 'P' 'N' 'G' 0x0D 0x0A 0x1A 0x0A
//   chunk       length (of the data), type (4 letters), data, CRC-32 of type and data
//
//   IHDR        width, height, bit depth 8, colour type 3 (palette), compression 0, filter 0,
//               interlace 0 (bytes)
//   acTL        frame count, plays (0 = for ever)                             (animations only)
//   PLTE        256 x red, green, blue: the palette, in its order
//   tRNS        1 byte: alpha 0 for index 0; the indices it leaves out are opaque
//   fcTL        sequence, width, height, x, y, delay numerator u16, denominator u16,
//               dispose_op u8 (1 = background), blend_op u8 (0 = source)  (animations only)
//   IDAT        the image data: the zlib stream of the rows, top row first, each a filter byte
//               0 (none) and then width indices
//   fdAT        sequence, then image data as IDAT's, of a frame after the first
//   IEND        empty
//
// A still PNG: signature IHDR PLTE tRNS IDAT IEND. An APNG of n frames on a canvas:
//   signature IHDR acTL PLTE tRNS fcTL(0) IDAT { fcTL(2k-1) fdAT(2k) } for k = 1..n-1, IEND
// The first frame is the default image, so its fcTL covers the canvas at 0,0 and it is drawn
// there with index 0 around it; every later frame is stored at its own size and place. Sequence
// numbers run over fcTL and fdAT alike, from 0.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/palette.hpp"
#include "formats/image_format.hpp"

struct z_stream_s;

namespace spritegif {

// How zlib looks for repeats. Sprite rows repeat themselves mostly as runs of one index (the
// transparent places around and between figures), which a search for runs alone finds faster
// than a search for any earlier match.
enum class DeflateSearch { any_match, runs_only };

// The zlib level and search of every PNG, measured by bench/png_level_bench over the bench
// files' frames: runs only takes 0.73 of level 1's time for 3 % fewer bytes, as few as level 9
// makes in 7 times the time (27 % fewer than the GIFs), and no level changes it; the bundled
// samples' PNGs grow by 2 % (800 bytes in all).
inline constexpr int png_zlib_level = 1;
inline constexpr DeflateSearch png_deflate_search = DeflateSearch::runs_only;
inline constexpr std::uint8_t png_transparent_index = 0;

// The largest canvas an APNG is made on: frames that fit the frame buffers can pair a very wide
// with a very tall one, and the first frame is written padded to the whole canvas. 2^28 pixels
// (16384 x 16384) is a few seconds of padding; a canvas past it is refused.
inline constexpr std::uint64_t png_largest_canvas_area = std::uint64_t{1} << 28;

// A frame of no rows is no PNG image; PNG's 31-bit sides hold any frame the decoder makes.
[[nodiscard]] inline bool png_frame_has_rows(std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0;
}

// The order of a raster's rows: the decoder leaves a frame bottom row first; a sheet is drawn
// top row first, as a PNG stores it.
enum class RowOrder { bottom_first, top_first };

// One thread's zlib stream, reset for every image, so that a frame costs no allocation beyond
// its rows.
class PngCompressor {
public:
    explicit PngCompressor(int level = png_zlib_level, DeflateSearch search = png_deflate_search);
    ~PngCompressor();
    PngCompressor(const PngCompressor&) = delete;
    PngCompressor& operator=(const PngCompressor&) = delete;

    // Appends the image data of a frame of width x height indices (row 0 of the raster at the
    // bottom, as the decoder leaves it, unless order says otherwise) to out. Frames are ones
    // png_frame_has_rows takes.
    void compress(std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                  std::vector<std::uint8_t>& out, RowOrder order = RowOrder::bottom_first);
    // The same for the frame on a canvas of index 0, its top-left corner at left, top (counted
    // from the canvas's top-left); the frame lies within the canvas. Rows are made a batch at a
    // time, so a large canvas costs time but no memory.
    void compress_on_canvas(std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                            std::int32_t left, std::int32_t top, std::int32_t canvas_width,
                            std::int32_t canvas_height, std::vector<std::uint8_t>& out,
                            RowOrder order = RowOrder::bottom_first);

private:
    void deflate_batch(bool last, std::vector<std::uint8_t>& out);

    std::unique_ptr<z_stream_s> stream_;
    std::vector<std::uint8_t> rows_;
};

// The building blocks. Each appends its part to out.
void append_png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data);
// Signature, IHDR, PLTE and tRNS: everything before the image data of a still PNG.
void append_png_head(std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height,
                     std::span<const std::uint8_t, palette_size> palette);
// The image data as IDAT chunks.
void append_png_image_data(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> image_data);
void append_png_end(std::vector<std::uint8_t>& out);

// A whole still PNG of a frame that png_frame_has_rows takes.
void append_still_png(std::vector<std::uint8_t>& out, std::span<const std::uint8_t, palette_size> palette,
                      std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                      PngCompressor& compressor, RowOrder order = RowOrder::bottom_first);

// An APNG, its frames added in order as their image data (PngCompressor::compress at the
// frame's own size, on any thread). The canvas is as wide as the widest and as tall as the
// tallest frame; it plays for ever, each frame for options.delay, clearing its place before the
// next (dispose_op background), drawn over nothing (blend_op source).
//
// Only finish writes, so that a file written as frames come needs the changes below alone. The
// head (signature to the first frame's IDAT) is the one part whose length depends on the last
// frame: the canvas sets the first frame's padding. Everything after it depends on the canvas
// in fixed fields only: each later fcTL's y (bottom anchor) and the acTL frame count, both
// patched in place with their chunk's CRC at the end. So a streaming writer puts each later
// frame's fcTL and fdAT (sequence numbers 2k-1 and 2k, known as it comes) out as soon as the
// head is out, and the head goes out once the canvas is known: when the walk has decoded the
// animation's last frame, which is before most of its frames come back from the encoders; the
// frames that come back sooner wait, as they all do here.
class PngAnimation {
public:
    PngAnimation(std::span<const std::uint8_t, palette_size> palette, AnimationOptions options);

    void add_frame(std::vector<std::uint8_t> image_data, std::int32_t width, std::int32_t height);
    std::int32_t frame_count() const { return static_cast<std::int32_t>(frames_.size()); }
    std::int32_t canvas_width() const { return canvas_width_; }
    std::int32_t canvas_height() const { return canvas_height_; }

    // The whole file: an APNG, a still PNG of one frame, nothing of no frames. The first
    // frame is compressed again, on the canvas, unless it fills the canvas.
    std::vector<std::uint8_t> finish() const;

private:
    struct Frame {
        std::vector<std::uint8_t> image_data;
        std::int32_t width;
        std::int32_t height;
    };
    std::int32_t top_of(const Frame& frame) const;
    void append_frame_control(std::vector<std::uint8_t>& out, std::uint32_t sequence, std::int32_t width,
                              std::int32_t height, std::int32_t top) const;

    Palette palette_{};
    AnimationOptions options_;
    std::vector<Frame> frames_;
    std::int32_t canvas_width_ = 0;
    std::int32_t canvas_height_ = 0;
};

}  // namespace spritegif

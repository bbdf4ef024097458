/*
 * Encodes palette-index rasters into PNG bytes appended to a caller's vector, for still images and
 * for animations. Rasters pass through PngCompressor, which lays out filtered rows in batches and
 * deflates them with one reusable zlib stream; small helpers then wrap the result in chunks with
 * length and CRC. PngAnimation keeps each frame's compressed data as it is added and assembles the
 * file only in finish, because the canvas size, and with it the first frame's padding and the
 * later frames' offsets, depends on all frames.
 */
#include "formats/png_file.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace spritegif {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t png_bit_depth = 8;
constexpr std::uint8_t png_colour_type_palette = 3;
constexpr std::uint8_t png_filter_none = 0;
constexpr std::uint8_t png_transparent_alpha = 0;
constexpr std::uint32_t png_plays_for_ever = 0;
constexpr std::uint16_t png_delay_denominator = 100;  // the delay is in hundredths of a second
constexpr std::uint8_t png_dispose_background = 1;
constexpr std::uint8_t png_blend_source = 0;
// A chunk's length is 31 bits.
constexpr std::size_t png_longest_chunk = 0x7FFFFFFF;
// Canvas rows are made and compressed this many bytes at a time (a row longer than that alone).
constexpr std::size_t canvas_batch_size = std::size_t{1} << 18;

// Most significant byte first, whatever the machine's own order: 300 becomes 0, 0, 1, 44.
void append_u32(Bytes& out, std::uint32_t value) {
    out.insert(out.end(), {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void append_u16(Bytes& out, std::uint16_t value) {
    out.insert(out.end(), {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

std::uint32_t u32_of(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::size_t size_of(std::int32_t value) { return static_cast<std::size_t>(value); }

void append_header(Bytes& out, std::int32_t width, std::int32_t height) {
    out.insert(out.end(), std::begin(png_signature), std::end(png_signature));
    Bytes header;
    append_u32(header, u32_of(width));
    append_u32(header, u32_of(height));
    // Compression deflate, filter method 0 (the only ones), no interlace.
    header.insert(header.end(), {png_bit_depth, png_colour_type_palette, 0, 0, 0});
    append_png_chunk(out, "IHDR", header);
}

// PLTE goes first because PNG requires tRNS to follow it. The single alpha byte applies to index
// 0, the same index the canvas padding uses, so padding shows as transparent.
void append_palette(Bytes& out, std::span<const std::uint8_t, palette_size> palette) {
    append_png_chunk(out, "PLTE", palette);
    const std::uint8_t alpha[] = {png_transparent_alpha};
    append_png_chunk(out, "tRNS", alpha);
}

}  // namespace

PngCompressor::PngCompressor(int level, DeflateSearch search) : stream_(std::make_unique<z_stream_s>()) {
    constexpr int window_bits = 15;  // zlib's default window, as deflateInit takes
    constexpr int memory_level = 8;  // and its default memory
    const int strategy = search == DeflateSearch::runs_only ? Z_RLE : Z_DEFAULT_STRATEGY;
    // Positive window bits make deflate write the zlib header and checksum that IDAT needs, not a
    // raw stream. Any failure here, not just lack of memory, is reported as bad_alloc.
    if (deflateInit2(stream_.get(), level, Z_DEFLATED, window_bits, memory_level, strategy) != Z_OK)
        throw std::bad_alloc();
}

// zlib's internal state points back to its z_stream, which is why the stream sits at a fixed heap
// address and the class cannot be copied.
PngCompressor::~PngCompressor() { deflateEnd(stream_.get()); }

void PngCompressor::compress(std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                             std::vector<std::uint8_t>& out, RowOrder order) {
    compress_on_canvas(raster, width, height, 0, 0, width, height, out, order);
}

void PngCompressor::compress_on_canvas(std::span<const std::uint8_t> raster, std::int32_t width,
                                       std::int32_t height, std::int32_t left, std::int32_t top,
                                       std::int32_t canvas_width, std::int32_t canvas_height,
                                       std::vector<std::uint8_t>& out, RowOrder order) {
    // One byte more than the width, for the filter byte that opens each row.
    const std::size_t row_size = size_of(canvas_width) + 1;
    if (raster.size() < size_of(width) * size_of(height))
        throw std::invalid_argument("raster smaller than its frame");
    // Starts a new, independent zlib stream but keeps the level, strategy and buffers. It also
    // drops whatever an earlier call left unfinished if it threw midway.
    deflateReset(stream_.get());
    // Each canvas row: the filter byte, index 0 to the left of the frame, the frame's row, index
    // 0 to the right; rows above and below are index 0.
    rows_.clear();
    for (std::int32_t row = 0; row < canvas_height; ++row) {
        const std::size_t start = rows_.size();
        // The new bytes are filled with the transparent index, so padding is already in place and
        // only the frame's own pixels need copying. This relies on rows_ being cleared, not just
        // rewound, between batches.
        rows_.resize(start + row_size, png_transparent_index);
        rows_[start] = png_filter_none;
        // Negative above the frame and at least height below it; such rows stay all padding.
        const std::int32_t frame_row = row - top;
        if (frame_row >= 0 && frame_row < height) {
            // With height 3 and the bottom row first, frame row 0 is read from raster row 2 and
            // frame row 2 from raster row 0.
            const std::int32_t raster_row = order == RowOrder::top_first ? frame_row : height - 1 - frame_row;
            const auto source = raster.subspan(size_of(raster_row) * size_of(width), size_of(width));
            std::copy(source.begin(), source.end(), rows_.begin() + static_cast<std::ptrdiff_t>(start + 1 + size_of(left)));
        }
        // Flushes once another row would not fit. At width 1000 a row takes 1001 bytes, so a batch
        // holds 261 rows, 261261 bytes, as one more would pass 262144.
        if (rows_.size() + row_size > canvas_batch_size) deflate_batch(false, out);
    }
    // Needed even when the loop has just emptied rows_: only the finishing call writes the end of
    // the stream and its checksum.
    deflate_batch(true, out);
}

void PngCompressor::deflate_batch(bool last, std::vector<std::uint8_t>& out) {
    z_stream_s& stream = *stream_;
    stream.next_in = rows_.data();
    stream.avail_in = static_cast<uInt>(rows_.size());
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    // An ordinary batch is done when its input is consumed, though zlib may hold back output until
    // later. The last batch must run until Z_STREAM_END, however many rounds that takes.
    do {
        // The minimum of 64 bytes keeps output space available even with little or no input left,
        // so each round can make progress.
        const std::size_t room = std::max<std::size_t>(deflateBound(&stream, stream.avail_in), 64);
        const std::size_t written = out.size();
        out.resize(written + room);
        stream.next_out = out.data() + written;
        stream.avail_out = static_cast<uInt>(room);
        status = deflate(&stream, flush);
        // Cuts off the part of the room that deflate did not fill, so the next round or batch
        // continues directly after the real output.
        out.resize(out.size() - stream.avail_out);
    } while (last ? status != Z_STREAM_END : stream.avail_in > 0);
    rows_.clear();
}

// The length counts the data alone, while the CRC covers type and data. The array of 5 is four
// letters and the terminator, which is not written.
void append_png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // Taken only after both inserts, since growing the vector may move its storage; the CRC is
    // computed before append_u32 grows it again.
    const auto checked = std::span{out}.subspan(type_start);
    append_u32(out, static_cast<std::uint32_t>(crc32_z(0, checked.data(), checked.size())));
}

void append_png_head(std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height,
                     std::span<const std::uint8_t, palette_size> palette) {
    append_header(out, width, height);
    append_palette(out, palette);
}

// The body runs at least once, so empty data still gives one IDAT chunk. Longer data is split at
// the chunk limit, and decoders join consecutive IDATs into one stream.
void append_png_image_data(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> image_data) {
    do {
        const std::size_t length = std::min(image_data.size(), png_longest_chunk);
        append_png_chunk(out, "IDAT", image_data.first(length));
        image_data = image_data.subspan(length);
    } while (!image_data.empty());
}

void append_png_end(std::vector<std::uint8_t>& out) { append_png_chunk(out, "IEND", {}); }

void append_still_png(std::vector<std::uint8_t>& out, std::span<const std::uint8_t, palette_size> palette,
                      std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                      PngCompressor& compressor, RowOrder order) {
    Bytes image_data;
    // Compressing into a separate buffer first leaves out untouched if the compressor throws.
    compressor.compress(raster, width, height, image_data, order);
    append_png_head(out, width, height, palette);
    append_png_image_data(out, image_data);
    append_png_end(out);
}

PngAnimation::PngAnimation(std::span<const std::uint8_t, palette_size> palette, AnimationOptions options)
    : options_(options) {
    std::copy(palette.begin(), palette.end(), palette_.begin());
}

void PngAnimation::add_frame(std::vector<std::uint8_t> image_data, std::int32_t width, std::int32_t height) {
    canvas_width_ = std::max(canvas_width_, width);
    canvas_height_ = std::max(canvas_height_, height);
    frames_.push_back(Frame{std::move(image_data), width, height});
}

// Depends on the final canvas height, so it is meaningful only once all frames are added. A 30-row
// frame on a 50-row canvas gets top 20 with the bottom anchor.
std::int32_t PngAnimation::top_of(const Frame& frame) const {
    return options_.anchor == FrameAnchor::bottom ? canvas_height_ - frame.height : 0;
}

void PngAnimation::append_frame_control(std::vector<std::uint8_t>& out, std::uint32_t sequence, std::int32_t width,
                                        std::int32_t height, std::int32_t top) const {
    Bytes control;
    append_u32(control, sequence);
    append_u32(control, u32_of(width));
    append_u32(control, u32_of(height));
    append_u32(control, 0);
    append_u32(control, u32_of(top));
    append_u16(control, options_.delay);
    append_u16(control, png_delay_denominator);
    control.insert(control.end(), {png_dispose_background, png_blend_source});
    append_png_chunk(out, "fcTL", control);
}

std::vector<std::uint8_t> PngAnimation::finish() const {
    Bytes out;
    if (frames_.empty()) return out;
    const Frame& first = frames_.front();
    // The stored data was compressed at the frame's own size, which here is the whole canvas, so
    // it is used as it is.
    if (frames_.size() == 1) {
        append_png_head(out, first.width, first.height, palette_);
        append_png_image_data(out, first.image_data);
        append_png_end(out);
        return out;
    }

    append_header(out, canvas_width_, canvas_height_);
    Bytes animation_control;
    append_u32(animation_control, static_cast<std::uint32_t>(frames_.size()));
    append_u32(animation_control, png_plays_for_ever);
    append_png_chunk(out, "acTL", animation_control);
    append_palette(out, palette_);

    std::uint32_t sequence = 0;
    append_frame_control(out, sequence++, canvas_width_, canvas_height_, 0);
    if (first.width == canvas_width_ && first.height == canvas_height_) {
        append_png_image_data(out, first.image_data);
    } else {
        // Back to the frame's indices, bottom row first, to draw it on the canvas.
        const std::size_t row_size = size_of(first.width) + 1;
        // Exactly the size the rows must inflate to, filter bytes included. Longer data makes
        // uncompress fail; shorter data succeeds but is caught by the length comparison.
        Bytes rows(row_size * size_of(first.height));
        uLongf rows_length = static_cast<uLongf>(rows.size());
        if (uncompress(rows.data(), &rows_length, first.image_data.data(), static_cast<uLong>(first.image_data.size())) !=
                Z_OK ||
            rows_length != rows.size())
            throw std::invalid_argument("first frame's image data is not its rows");
        Bytes raster(size_of(first.width) * size_of(first.height));
        // Drops each filter byte and reverses the rows, since compress_on_canvas is called below
        // with its default bottom-first order.
        for (std::size_t row = 0; row < size_of(first.height); ++row)
            std::memcpy(raster.data() + (size_of(first.height) - 1 - row) * size_of(first.width),
                        rows.data() + row * row_size + 1, size_of(first.width));
        Bytes image_data;
        PngCompressor().compress_on_canvas(raster, first.width, first.height, 0, top_of(first), canvas_width_,
                                      canvas_height_, image_data);
        append_png_image_data(out, image_data);
    }

    for (std::size_t k = 1; k < frames_.size(); ++k) {
        const Frame& frame = frames_[k];
        append_frame_control(out, sequence++, frame.width, frame.height, top_of(frame));
        Bytes data;
        data.reserve(4 + frame.image_data.size());
        // The sequence number is part of the chunk's data, so the length and CRC include it. It
        // must be taken after the frame's fcTL number: the second frame gets 1 for fcTL and 2 for
        // fdAT.
        append_u32(data, sequence++);
        data.insert(data.end(), frame.image_data.begin(), frame.image_data.end());
        append_png_chunk(out, "fdAT", data);
    }
    append_png_end(out);
    return out;
}

}  // namespace spritegif

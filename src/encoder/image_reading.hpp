#pragma once

// What the readers of the image formats share. Each reads the images of one format from a
// stream whose first byte it has been handed back, and gives them to the sink one at a time.

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/byte_stream.hpp"
#include "encoder/image_input.hpp"

namespace spritegif::image_reading {

struct ImageSource {
    std::FILE* stream;
    std::string name;  // as the messages give it
    const Palette& palette;
    const ImageSink& take;
    // A sprite sheet: one PNG of many frames, as large as sheet_pixel_limit allows.
    bool sheet = false;
};

// The source's stream as the format readers of the core read it.
class FileStream final : public ByteStream {
public:
    explicit FileStream(std::FILE* file) : file_(file) {}
    std::size_t read(std::span<std::uint8_t> into) override { return std::fread(into.data(), 1, into.size(), file_); }

private:
    std::FILE* file_;
};

// "can't read image <name>: <reason>"
[[noreturn]] void refuse(const ImageSource& source, const char* reason);

// An image must have pixels, fit a sprite frame and be no wider or taller than a GIF can be;
// checked from its header, before its pixels are read.
void check_size(const std::string& label, std::int64_t width, std::int64_t height);

// The label of image number of a stream: the name alone for a stream of one image.
std::string image_label(const ImageSource& source, std::size_t number, bool several);

// Whether the colour table, count entries of red, green and blue, is the palette's first count
// entries.
bool is_palette(const Palette& colours, const std::uint8_t* table, std::size_t count, std::size_t stride);

// 0 to maxval in 0 to 255, rounded.
inline std::uint8_t to_eight_bits(std::uint32_t value, std::uint32_t maxval) {
    return static_cast<std::uint8_t>((value * 255 + maxval / 2) / maxval);
}
// An alpha below half its range is transparent.
inline bool opaque_alpha(std::uint32_t alpha, std::uint32_t maxval) { return alpha * 2 >= maxval; }

void read_netpbm(const ImageSource& source);
void read_gif(const ImageSource& source);
void read_png(const ImageSource& source);

}  // namespace spritegif::image_reading

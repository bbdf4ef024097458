/*
 * Opens an image by path or takes standard input, picks a reader by the first byte, and holds the
 * checks and messages the readers share. The byte is looked at and pushed back, so the chosen
 * reader starts at the beginning of the stream. Source, name, palette and sink travel together in
 * one ImageSource. Sheets take a separate path that lets only a PNG through.
 */
#include "encoder/image_input.hpp"

#include <cstdio>
#include <memory>

#include "encoder/image_reading.hpp"
#include "fatal/fatal.hpp"
#include "core/sprite_stream.hpp"
#include "formats/gif_file.hpp"
#include "platform/platform.hpp"

namespace spritegif {

namespace image_reading {

// Callers go straight on to use what they have just checked, so this must not return to them.
void refuse(const ImageSource& source, const char* reason) {
    fail("can't read image %s: %s\n", source.name.c_str(), reason);
}

void check_size(const std::string& label, std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 1)
        fail("%s: %lld x %lld is empty\n", label.c_str(), static_cast<long long>(width), static_cast<long long>(height));
    // Either side alone may be past what a product can hold.
    const auto most = static_cast<std::int64_t>(raster_size);
    // Dividing keeps the product from overflowing, and the check above rules out a width of 0. If
    // most were 100, a width of 30 would give 3: height 3 passes (90 pixels), height 4 is refused
    // (120).
    if (width > most || height > most / width)
        fail("%s: %lld x %lld is too big for a sprite frame\n", label.c_str(), static_cast<long long>(width),
              static_cast<long long>(height));
    // A frame that fits a sprite file but no GIF could never be converted back; a CEL frame wider
    // than the CEL reader ever reads is among them.
    if (width > gif_max_dimension || height > gif_max_dimension)
        fail("%s: %lld x %lld is too big for a GIF\n", label.c_str(), static_cast<long long>(width),
             static_cast<long long>(height));
}

std::string image_label(const ImageSource& source, std::size_t number, bool several) {
    return several ? source.name + " image " + std::to_string(number) : source.name;
}

// The stride is the distance in bytes between entries of the table: with 4, entry 2 starts at byte
// 8. A table shorter than the palette matches if it equals the palette's beginning, and an empty
// one always does.
bool is_palette(const Palette& colours, const std::uint8_t* table, std::size_t count, std::size_t stride) {
    if (count > palette_entries) return false;
    for (std::size_t entry = 0; entry < count; ++entry)
        for (std::size_t component = 0; component < palette_entry_size; ++component)
            if (table[entry * stride + component] != colours[entry * palette_entry_size + component]) return false;
    return true;
}

}  // namespace image_reading

namespace {

// The first byte tells the format; each reader then checks the rest of its signature. What
// begins otherwise is refused before anything more of it is read.
constexpr int gif_first_byte = 'G';
constexpr int netpbm_first_byte = 'P';
// An int, since getc gives bytes as 0 to 255: this one arrives as 137, never as a negative char.
constexpr int png_first_byte = 0x89;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// Leaves the stream open; closing it is up to the caller.
void read_image_stream(std::FILE* stream, const std::string& name, const Palette& colours, const ImageSink& take) {
    const image_reading::ImageSource source{stream, name, colours, take};
    const int first = std::getc(stream);
    if (first == EOF) image_reading::refuse(source, std::ferror(stream) != 0 ? "can't read it" : "it is empty");
    // One pushed-back byte also works on a pipe, which can't be rewound.
    std::ungetc(first, stream);
    switch (first) {
    case gif_first_byte: image_reading::read_gif(source); break;
    case netpbm_first_byte: image_reading::read_netpbm(source); break;
    case png_first_byte: image_reading::read_png(source); break;
    default: image_reading::refuse(source, "not a netpbm image, a GIF or a PNG");
    }
}

void read_images(const std::string& path, const Palette& colours, const ImageSink& take) {
    if (path == standard_input_path) {
        read_image_stream(binary_standard_input(), "(standard input)", colours, take);
        return;
    }
    const SystemResult<std::FILE*> opened = open_image_for_reading(path);
    if (!opened) fail("can't read image %s: %s\n", path.c_str(), opened.reason().c_str());
    const std::unique_ptr<std::FILE, FileCloser> file{*opened};
    read_image_stream(file.get(), path, colours, take);
}

void read_sheet_image(const std::string& path, const Palette& colours, const ImageSink& take) {
    const SystemResult<std::FILE*> opened = open_image_for_reading(path);
    if (!opened) fail("can't read image %s: %s\n", path.c_str(), opened.reason().c_str());
    const std::unique_ptr<std::FILE, FileCloser> file{*opened};
    const image_reading::ImageSource source{file.get(), path, colours, take, true};
    const int first = std::getc(file.get());
    // An empty file ends here too, as EOF is not the PNG byte.
    if (first != png_first_byte) image_reading::refuse(source, "not a PNG");
    std::ungetc(first, file.get());
    image_reading::read_png(source);
}

}  // namespace spritegif

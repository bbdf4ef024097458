// libFuzzer target for spritegif-encode's image input: every input is one stream of images
// (netpbm, GIF or PNG, told by its first byte as the program tells it), read through the very
// reader that the program uses, each image mapped to the palette and encoded into CEL runs as
// it comes. Build and run: see CMakeLists.txt beside this file.
//
// - A failure ends one input as it ends the program's conversion (ConversionFailed). netpbm
//   images, GIFs and PNGs come through readers of the project's own, so no library ends the
//   process on a damaged image.
// - Every image handed over must hold what a sprite frame can (1 to 2^20 pixels) and exactly as
//   many pixel bytes as its size says; anything else aborts.
// - A few bytes of GIF can draw thousands of frames of a large screen, each handed over whole,
//   so an input ends once 2^24 pixels have been handed over.
// - The palette is the one the seeds' colour tables are made of, so that images read by index
//   are reached as well as those that go by colour.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "encoder/colour_map.hpp"
#include "encoder/image_input.hpp"
#include "core/sprite_writer.hpp"
#include "fatal/fatal.hpp"
#include "core/sprite_stream.hpp"
#include "support/corpus_palette.hpp"

namespace {

constexpr std::size_t pixel_budget = std::size_t{1} << 24;

// What ends an input that has handed over enough pixels.
struct EnoughPixels {};

[[noreturn]] void wrong(const char* what, const spritegif::InputImage& image) {
    std::fprintf(stderr, "image_fuzz: %s: %s, %d x %d, %zu pixel bytes\n", what, image.label.c_str(), image.width,
                 image.height, image.pixels.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;  // fmemopen takes no empty buffer
    static const spritegif::Palette colours = test_support::corpus_palette();
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (stream == nullptr) std::abort();
    std::size_t pixels = 0;
    try {
        spritegif::read_image_stream(stream, "input", colours, [&](const spritegif::InputImage& image) {
            if (image.width < 1 || image.height < 1) wrong("an empty image", image);
            const std::size_t area = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
            if (area > spritegif::raster_size) wrong("more pixels than a sprite frame holds", image);
            if (image.pixels.size() != area * (image.by_index ? 1 : spritegif::rgba_size)) wrong("pixel bytes that do not match the size", image);
            std::int64_t changed = 0;
            const spritegif::Picture picture = map_to_palette(image, colours, spritegif::ColourRules{}, changed);
            if (picture.pixels.size() != area) wrong("a picture that does not match the size", image);
            spritegif::encode_cel_runs(picture);
            pixels += area;
            if (pixels > pixel_budget) throw EnoughPixels{};
        });
    } catch (const spritegif::ConversionFailed&) {
    } catch (const EnoughPixels&) {
    }
    std::fclose(stream);
    return 0;
}

#include "support/png_differential.hpp"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "fatal/fatal.hpp"

namespace test_support {

using namespace spritegif;
using namespace spritegif::image_reading;

namespace {

// Text, profiles and other chunks beside the image are kept up to this much, and no chunk may be
// longer: far more than any picture of 2^20 pixels carries.
constexpr std::size_t chunk_limit = std::size_t{1} << 24;
constexpr int bits_per_byte = 8;
constexpr std::uint32_t largest_sample16 = 65535;
constexpr std::uint32_t largest_sample8 = 255;

struct ContextFreer {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

int read_from_stream(spng_ctx*, void* user, void* into, std::size_t length) {
    auto* stream = static_cast<std::FILE*>(user);
    if (std::fread(into, 1, length, stream) == length) return 0;
    return std::ferror(stream) != 0 ? SPNG_IO_ERROR : SPNG_IO_EOF;
}

// An animated PNG's default image is only its first frame: taking it alone would lose the others
// without a word. The chunks before the image data are where acTL stands.
void refuse_animation(const ImageSource& source, spng_ctx* png) {
    std::uint32_t count = 0;
    const int status = spng_get_unknown_chunks(png, nullptr, &count);
    if (status == SPNG_ECHUNKAVAIL) return;
    if (status != 0) refuse(source, spng_strerror(status));
    std::vector<spng_unknown_chunk> chunks(count);
    if (spng_get_unknown_chunks(png, chunks.data(), &count) != 0) return;
    for (const spng_unknown_chunk& chunk : chunks)
        if (std::memcmp(chunk.type, "acTL", sizeof chunk.type) == 0)
            refuse(source, "an animated PNG, of which only the first frame would be read; spritegif -s (a sheet) or "
                           "-i -f png (a PNG a frame) gives frames that come back");
}

}  // namespace

void read_png_with_spng(const ImageSource& source) {
    const std::unique_ptr<spng_ctx, ContextFreer> context{spng_ctx_new(0)};
    if (!context) refuse(source, "out of memory");
    spng_ctx* png = context.get();
    const auto check = [&](int status) {
        if (status != 0) refuse(source, spng_strerror(status));
    };
    check(spng_set_png_stream(png, read_from_stream, source.stream));
    check(spng_set_chunk_limits(png, chunk_limit, chunk_limit));
    // A chunk whose CRC is wrong is damaged, an ancillary one too (libspng would drop it).
    check(spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_ERROR));
    check(spng_set_option(png, SPNG_KEEP_UNKNOWN_CHUNKS, 1));
    spng_ihdr header{};
    check(spng_get_ihdr(png, &header));
    if (source.sheet) {
        if (std::int64_t{header.width} * header.height > sheet_pixel_limit)
            fail("%s: %u x %u is too big for a sprite sheet\n", source.name.c_str(), header.width, header.height);
    } else {
        check_size(source.name, header.width, header.height);
    }
    refuse_animation(source, png);
    const std::size_t pixels = std::size_t{header.width} * header.height;

    std::vector<std::uint8_t> image;
    InputImage taken{source.name, static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height), false, {}, std::nullopt};
    spng_plte palette{};
    if (header.color_type == SPNG_COLOR_TYPE_INDEXED) {
        check(spng_get_plte(png, &palette));
        taken.by_index = is_palette(source.palette, &palette.entries[0].red, palette.n_entries, sizeof(spng_plte_entry));
    }

    if (taken.by_index) {
        // The indices as stored, rows packed at the bit depth, then unpacked; an entry that tRNS
        // makes less than half opaque is transparent. tRNS is asked for before the image data
        // are decoded: after them, libspng would read on to IEND for it.
        std::array<bool, palette_entries> transparent{};
        spng_trns alpha{};
        const int trns_status = spng_get_trns(png, &alpha);
        if (trns_status != SPNG_ECHUNKAVAIL) check(trns_status);
        if (trns_status == 0)
            for (std::uint32_t entry = 0; entry < alpha.n_type3_entries && entry < palette_entries; ++entry)
                transparent[entry] = !opaque_alpha(alpha.type3_alpha[entry], largest_sample8);
        std::size_t size = 0;
        check(spng_decoded_image_size(png, SPNG_FMT_PNG, &size));
        std::vector<std::uint8_t> packed(size);
        check(spng_decode_image(png, packed.data(), packed.size(), SPNG_FMT_PNG, 0));
        const std::size_t bits = header.bit_depth;
        const std::size_t row_size = (std::size_t{header.width} * bits + bits_per_byte - 1) / bits_per_byte;
        const auto mask = static_cast<unsigned>((1u << bits) - 1);
        image.resize(pixels);
        for (std::size_t y = 0; y < header.height; ++y)
            for (std::size_t x = 0; x < header.width; ++x) {
                const std::size_t bit = x * bits;
                const unsigned shift = static_cast<unsigned>(bits_per_byte - bits - bit % bits_per_byte);
                const auto index = static_cast<std::uint8_t>(unsigned{packed[y * row_size + bit / bits_per_byte]} >> shift & mask);
                if (index >= palette.n_entries) refuse(source, "a colour index beyond its palette");
                image[y * header.width + x] = transparent[index] ? 0 : index;
            }
    } else if (header.bit_depth == 16) {
        std::vector<std::uint16_t> wide(pixels * rgba_size);
        check(spng_decode_image(png, wide.data(), wide.size() * sizeof(std::uint16_t), SPNG_FMT_RGBA16, SPNG_DECODE_TRNS));
        image.resize(pixels * rgba_size);
        for (std::size_t at = 0; at < wide.size(); at += rgba_size) {
            for (std::size_t component = 0; component < 3; ++component)
                image[at + component] = to_eight_bits(wide[at + component], largest_sample16);
            image[at + 3] = opaque_alpha(wide[at + 3], largest_sample16) ? opaque_pixel : transparent_pixel;
        }
    } else {
        image.resize(pixels * rgba_size);
        check(spng_decode_image(png, image.data(), image.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS));
        for (std::size_t at = 3; at < image.size(); at += rgba_size)
            image[at] = opaque_alpha(image[at], largest_sample8) ? opaque_pixel : transparent_pixel;
    }
    // The chunks behind the image data are read up to IEND, so that every CRC is checked; and
    // nothing may follow IEND, as nothing but white space may follow a netpbm stream's images.
    check(spng_decode_chunks(png));
    if (std::getc(source.stream) != EOF) refuse(source, "data after its IEND chunk");
    taken.pixels = image;
    source.take(taken);
}


std::vector<std::uint8_t> png_of_fuzz_input(std::span<const std::uint8_t> input) {
    if (input.empty()) return {};
    std::vector<std::uint8_t> png(input.begin() + 1, input.end());
    if ((input[0] & 1) == 0) return png;
    constexpr std::size_t signature_size = 8, head_size = 8, crc_size = 4;
    for (std::size_t at = signature_size; at + head_size <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 | std::size_t{png[at + 2]} << 8 | png[at + 3];
        if (length > png.size() - at - head_size || png.size() - at - head_size - length < crc_size) break;
        const auto crc = static_cast<std::uint32_t>(crc32_z(0, png.data() + at + 4, 4 + length));
        for (std::size_t k = 0; k < crc_size; ++k)
            png[at + head_size + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
        at += head_size + length + crc_size;
    }
    return png;
}

PngOutcome png_outcome(PngReaderFunction reader, std::span<const std::uint8_t> png, const Palette& palette, bool sheet) {
    PngOutcome outcome;
    // fmemopen takes no empty buffer; one byte that is no PNG's first stands in, refused alike.
    static const std::uint8_t nothing = 0;
    const std::span<const std::uint8_t> bytes = png.empty() ? std::span{&nothing, 1} : png;
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (stream == nullptr) throw std::runtime_error("fmemopen failed");
    const ImageSink take = [&](const InputImage& image) {
        outcome.by_index = image.by_index;
        outcome.width = image.width;
        outcome.height = image.height;
        outcome.pixels.assign(image.pixels.begin(), image.pixels.end());
    };
    try {
        reader(ImageSource{stream, "input", palette, take, sheet});
    } catch (const ConversionFailed& failure) {
        outcome = PngOutcome{true, failure.line, false, 0, 0, {}};
    }
    std::fclose(stream);
    return outcome;
}

namespace {

// Whether the bytes end inside the CRC of an IEND chunk: an empty IEND's length and type, then
// 0 to 3 bytes.
bool cut_inside_iend_crc(std::span<const std::uint8_t> png) {
    static constexpr std::array<std::uint8_t, 8> iend_head{0, 0, 0, 0, 'I', 'E', 'N', 'D'};
    for (std::size_t crc_bytes = 0; crc_bytes < 4; ++crc_bytes)
        if (png.size() >= iend_head.size() + crc_bytes &&
            std::equal(iend_head.begin(), iend_head.end(), png.end() - static_cast<std::ptrdiff_t>(iend_head.size() + crc_bytes)))
            return true;
    return false;
}

// Whether an acTL chunk stands before the first IDAT. libspng's list of unknown chunks misses
// an acTL behind another unknown chunk (the old reader then took such an APNG's first frame);
// the own reader finds it and refuses the animation, as it must.
bool animated_before_image_data(std::span<const std::uint8_t> png) {
    constexpr std::size_t signature_size = 8, head_size = 8, crc_size = 4;
    for (std::size_t at = signature_size; at + head_size <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 | std::size_t{png[at + 2]} << 8 | png[at + 3];
        const auto type = png.subspan(at + 4, 4);
        if (std::equal(type.begin(), type.end(), "acTL")) return true;
        if (std::equal(type.begin(), type.end(), "IDAT")) return false;
        if (length > png.size() - at - head_size) return false;
        at += head_size + length + crc_size;
    }
    return false;
}

}  // namespace

std::string disagreement(const PngOutcome& own, const PngOutcome& reference, std::span<const std::uint8_t> png) {
    if (own.refused && reference.refused) return {};
    if (own.refused && !reference.refused && own.line.ends_with("it ends before its IEND chunk\n") && cut_inside_iend_crc(png))
        return {};
    if (!own.refused && reference.refused && reference.line.ends_with(spng_strerror(SPNG_ECHUNK_LIMITS) + std::string{"\n"}))
        return {};
    if (own.refused && !reference.refused && own.line.find("an animated PNG") != std::string::npos &&
        animated_before_image_data(png))
        return {};
    if (own.refused != reference.refused)
        return own.refused ? "only the own reader refuses: " + own.line : "only libspng refuses: " + reference.line;
    if (own.by_index != reference.by_index) return "one reads by index, the other by colour";
    if (own.width != reference.width || own.height != reference.height) return "the sizes differ";
    for (std::size_t at = 0; at < own.pixels.size() && at < reference.pixels.size(); ++at)
        if (own.pixels[at] != reference.pixels[at])
            return "pixel byte " + std::to_string(at) + ": " + std::to_string(own.pixels[at]) + " against libspng's " +
                   std::to_string(reference.pixels[at]);
    if (own.pixels.size() != reference.pixels.size()) return "the pixel counts differ";
    return {};
}

}  // namespace test_support

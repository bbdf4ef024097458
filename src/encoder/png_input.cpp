// PNG through the project's own reader (formats/png_reader.hpp): one image a file. The size in
// the header is judged before any pixel is decoded, and chunks beside the image are skipped as
// they stream past, so that they cost no memory.

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "encoder/image_reading.hpp"
#include "fatal/fatal.hpp"
#include "formats/png_reader.hpp"

namespace spritegif::image_reading {

namespace {

constexpr std::uint32_t largest_sample8 = 255;

// A chunk's type as its letters, or as a number where it holds anything else.
std::string chunk_name(const std::array<std::uint8_t, png_chunk_type_size>& type) {
    std::string name(type.begin(), type.end());
    for (const std::uint8_t letter : type)
        if (std::isalpha(letter) == 0) {
            std::array<char, 16> number{};
            std::snprintf(number.data(), number.size(), "0x%02X%02X%02X%02X", type[0], type[1], type[2], type[3]);
            return number.data();
        }
    return name;
}

std::string reason_of(const PngFailure& failure, std::FILE* stream) {
    const std::string chunk = chunk_name(failure.chunk);
    const std::string value = std::to_string(failure.value);
    switch (failure.error) {
    case PngError::cut_short: return std::ferror(stream) != 0 ? "can't read it" : "it ends before its IEND chunk";
    case PngError::bad_signature: return "its PNG signature is wrong";
    case PngError::no_header: return "it does not begin with an IHDR chunk of 13 bytes";
    case PngError::bad_width: return "its IHDR chunk gives a width of " + value;
    case PngError::bad_height: return "its IHDR chunk gives a height of " + value;
    case PngError::bad_colour_type: return "its IHDR chunk gives colour type " + value + ", which PNG does not define";
    case PngError::bad_bit_depth: return "its IHDR chunk gives a bit depth of " + value + ", which its colour type does not take";
    case PngError::bad_compression_method: return "its IHDR chunk gives compression method " + value + ", which PNG does not define";
    case PngError::bad_filter_method: return "its IHDR chunk gives filter method " + value + ", which PNG does not define";
    case PngError::bad_interlace_method: return "its IHDR chunk gives interlace method " + value + ", which PNG does not define";
    case PngError::bad_chunk_length: return "a " + chunk + " chunk of " + value + " bytes";
    case PngError::bad_crc: return "the CRC of its " + chunk + " chunk is wrong";
    case PngError::misplaced_chunk: return "a " + chunk + " chunk out of place";
    case PngError::unknown_critical_chunk: return "a critical chunk " + chunk + ", which PNG does not define";
    case PngError::bad_palette_length:
        return "a PLTE chunk of " + value + " bytes, not 1 to 256 entries of 3 bytes that its bit depth can index";
    case PngError::no_palette: return "no PLTE chunk before its image data";
    case PngError::image_data_short: return "image data that end before its last row";
    case PngError::damaged_image_data: return "damaged compressed image data";
    case PngError::bad_filter_type: return "a row of filter type " + value + ", which PNG does not define";
    }
    return "a damaged PNG";
}

// An animated PNG's default image is only its first frame: taking it alone would lose the others
// without a word. acTL stands before the image data.
void refuse_animation(const ImageSource& source, const PngReader& png) {
    if (png.animated())
        refuse(source, "an animated PNG, of which only the first frame would be read; spritegif -s (a sheet) or "
                       "-i -f png (a PNG a frame) gives frames that come back");
}

void read_pixels(const ImageSource& source, PngReader& png, const PngHeader& header) {
    const std::size_t pixels = std::size_t{header.width} * header.height;
    std::vector<std::uint8_t> image;
    InputImage taken{source.name, static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height), false, {}, std::nullopt};
    const std::span<const std::uint8_t> palette = png.palette();
    const std::size_t entries = palette.size() / palette_entry_size;
    if (header.colour_type == PngColourType::palette)
        taken.by_index = is_palette(source.palette, palette.data(), entries, palette_entry_size);

    if (taken.by_index) {
        // The indices as stored; an entry that tRNS makes less than half opaque is transparent.
        std::array<bool, palette_entries> transparent{};
        for (std::size_t entry = 0; entry < palette_entries; ++entry)
            transparent[entry] = !opaque_alpha(png.palette_alpha()[entry], largest_sample8);
        image.resize(pixels);
        png.read_image(PngPixels::indices, image);
        for (std::uint8_t& index : image) {
            if (index >= entries) refuse(source, "a colour index beyond its palette");
            if (transparent[index]) index = 0;
        }
    } else {
        // 16-bit samples come rounded to 8 bits; an alpha rounded so is below half exactly when
        // the 16-bit one is.
        image.resize(pixels * rgba_size);
        png.read_image(PngPixels::rgba8, image);
        for (std::size_t at = 3; at < image.size(); at += rgba_size)
            image[at] = opaque_alpha(image[at], largest_sample8) ? opaque_pixel : transparent_pixel;
    }
    // The chunks behind the image data are read up to IEND, so that every CRC is checked; and
    // nothing may follow IEND, as nothing but white space may follow a netpbm stream's images.
    png.read_to_end();
    if (std::getc(source.stream) != EOF) refuse(source, "data after its IEND chunk");
    taken.pixels = image;
    source.take(taken);
}

}  // namespace

void read_png(const ImageSource& source) {
    FileStream in{source.stream};
    PngReader png{in};
    try {
        const PngHeader& header = png.read_header();
        if (source.sheet) {
            if (std::int64_t{header.width} * header.height > sheet_pixel_limit)
                fail("%s: %u x %u is too big for a sprite sheet\n", source.name.c_str(), header.width, header.height);
        } else {
            check_size(source.name, header.width, header.height);
        }
        png.read_to_image_data();
        refuse_animation(source, png);
        read_pixels(source, png, header);
    } catch (const PngFailure& failure) {
        refuse(source, reason_of(failure, source.stream).c_str());
    }
}

}  // namespace spritegif::image_reading

// netpbm images, read by a reader of our own: libnetpbm ends the process on a damaged image,
// where one image's conversion should end (and a fuzz target go on to the next input).
//
// Each image starts with "P" and a digit:
//   P1, P2, P3  plain PBM, PGM, PPM: every sample a decimal number; a PBM sample is one digit,
//               which needs no space after it
//   P4          raw PBM: rows of bits, most significant first, 1 black, each row padded to a byte
//   P5, P6      raw PGM, PPM: a sample is one byte for a maxval up to 255, else two, most
//               significant first
//   P7          PAM: header lines "WIDTH w", "HEIGHT h", "DEPTH d", "MAXVAL m", "TUPLTYPE t"
//               (which add up) up to "ENDHDR", then raw samples as for P5
// The header of P1 to P6 is the magic, the width, the height and, but for PBM, the maxval, apart
// by white space and comments ('#' to the end of the line), then one white space character.
// Images follow one another to the end of the stream, with white space between them or not.

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/image_reading.hpp"

namespace spritegif::image_reading {

namespace {

constexpr std::uint32_t largest_byte_maxval = 255;
constexpr std::int64_t largest_number = std::int64_t{1} << 40;  // far past any size a frame takes
constexpr std::size_t longest_header = std::size_t{1} << 16;   // bytes, comments included
constexpr std::uint32_t deepest_pam = 256;                      // samples per pixel
constexpr std::size_t raw_chunk = std::size_t{1} << 16;         // bytes read at a time
constexpr int bits_per_byte = 8;
constexpr std::uint32_t rgb_planes = 3;

enum class Encoding { plain_bits, plain, raw_bits, raw };

struct Header {
    Encoding encoding = Encoding::raw;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t depth = 1;  // samples per pixel
    std::uint32_t maxval = 1;
    std::uint32_t colour_planes = 1;  // 1 grey, 3 red, green and blue
    std::optional<std::uint32_t> opacity_plane;
};

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

class Reader {
public:
    explicit Reader(const ImageSource& source) : source_(source) {}

    [[noreturn]] void refuse(const char* reason) const { image_reading::refuse(source_, reason); }

    int next() { return std::getc(source_.stream); }
    void put_back(int c) { std::ungetc(c, source_.stream); }

    // A byte of the header, which is bounded in size.
    int header_byte() {
        if (++header_bytes_ > longest_header) refuse("a netpbm header longer than 64 KiB");
        return next();
    }
    void start_header() { header_bytes_ = 0; }

    // Skips white space and comments; returns the next byte after them.
    int skip_space(bool in_header) {
        for (;;) {
            int c = in_header ? header_byte() : next();
            if (c == '#') {
                while (c != '\n' && c != EOF) c = in_header ? header_byte() : next();
                continue;
            }
            if (!is_space(c)) return c;
        }
    }

    // A decimal number behind white space and comments; the byte after its digits is consumed
    // and returned in after.
    std::int64_t number(bool in_header, int& after) {
        int c = skip_space(in_header);
        if (c == EOF) refuse(in_header ? "the netpbm header is cut short" : "the image is cut short");
        if (!is_digit(c)) refuse("a netpbm number expected");
        std::int64_t value = 0;
        for (; is_digit(c); c = in_header ? header_byte() : next()) {
            value = value * 10 + (c - '0');
            if (value > largest_number) refuse("a netpbm number out of range");
        }
        after = c;
        return value;
    }

    void read_exactly(std::uint8_t* into, std::size_t count) {
        if (std::fread(into, 1, count, source_.stream) != count) refuse("the image is cut short");
    }

private:
    const ImageSource& source_;
    std::size_t header_bytes_ = 0;
};

std::uint32_t maxval_of(Reader& reader, std::int64_t value) {
    if (value < 1 || value > netpbm_largest_maxval) reader.refuse("a netpbm maxval not from 1 to 65535");
    return static_cast<std::uint32_t>(value);
}

// The header of P1 to P6, behind the magic.
Header classic_header(Reader& reader, int kind) {
    Header header;
    const bool bitmap = kind == '1' || kind == '4';
    const bool plain = kind <= '3';
    header.encoding = bitmap ? (plain ? Encoding::plain_bits : Encoding::raw_bits) : (plain ? Encoding::plain : Encoding::raw);
    header.colour_planes = kind == '3' || kind == '6' ? rgb_planes : 1;
    header.depth = header.colour_planes;
    int after = 0;
    header.width = reader.number(true, after);
    header.height = reader.number(true, after);
    if (!bitmap) header.maxval = maxval_of(reader, reader.number(true, after));
    if (!is_space(after)) reader.refuse("no white space after the netpbm header");
    return header;
}

struct TupleType {
    std::string_view name;
    std::uint32_t colour_planes;
    std::optional<std::uint32_t> opacity_plane;
};

// The tuple types that say what the planes are; other images are read as grey, or as red, green
// and blue when they have three planes or more, without opacity.
constexpr std::array<TupleType, 6> visual_types{{
    {"BLACKANDWHITE", 1, std::nullopt},
    {"GRAYSCALE", 1, std::nullopt},
    {"RGB", rgb_planes, std::nullopt},
    {"BLACKANDWHITE_ALPHA", 1, 1},
    {"GRAYSCALE_ALPHA", 1, 1},
    {"RGB_ALPHA", rgb_planes, rgb_planes},
}};

Header pam_header(Reader& reader) {
    Header header;
    header.encoding = Encoding::raw;
    std::optional<std::int64_t> width, height, depth, maxval;
    std::string tuple_type;
    // The rest of the magic's line.
    int c = reader.header_byte();
    while (c != '\n') {
        if (c == EOF || !is_space(c)) reader.refuse("a bad PAM header");
        c = reader.header_byte();
    }
    for (;;) {
        std::string line;
        for (c = reader.header_byte(); c != '\n'; c = reader.header_byte()) {
            if (c == EOF) reader.refuse("the netpbm header is cut short");
            line.push_back(static_cast<char>(c));
        }
        std::string_view rest = line;
        while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
        while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
        if (rest.empty() || rest.front() == '#') continue;
        const std::size_t end = std::min(rest.size(), rest.find_first_of(" \t\v\f\r"));
        const std::string_view keyword = rest.substr(0, end);
        std::string_view value = rest.substr(end);
        while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
        if (keyword == "ENDHDR") break;
        if (keyword == "TUPLTYPE") {
            if (!tuple_type.empty()) tuple_type += ' ';
            tuple_type += value;
            continue;
        }
        std::optional<std::int64_t>* field = keyword == "WIDTH"    ? &width
                                             : keyword == "HEIGHT" ? &height
                                             : keyword == "DEPTH"  ? &depth
                                             : keyword == "MAXVAL" ? &maxval
                                                                   : nullptr;
        if (field == nullptr || value.empty()) reader.refuse("a bad PAM header");
        std::int64_t number = 0;
        for (const char digit : value) {
            if (!is_digit(digit)) reader.refuse("a bad PAM header");
            number = number * 10 + (digit - '0');
            if (number > largest_number) reader.refuse("a netpbm number out of range");
        }
        *field = number;
    }
    if (!width || !height || !depth || !maxval) reader.refuse("a PAM header without its width, height, depth or maxval");
    if (*depth < 1 || *depth > deepest_pam) reader.refuse("a PAM depth not from 1 to 256");
    header.width = *width;
    header.height = *height;
    header.depth = static_cast<std::uint32_t>(*depth);
    header.maxval = maxval_of(reader, *maxval);
    header.colour_planes = header.depth >= rgb_planes ? rgb_planes : 1;
    for (const TupleType& type : visual_types) {
        if (tuple_type != type.name) continue;
        const std::uint32_t needed = type.opacity_plane ? *type.opacity_plane + 1 : type.colour_planes;
        if (header.depth < needed) reader.refuse("a PAM depth too small for its tuple type");
        header.colour_planes = type.colour_planes;
        header.opacity_plane = type.opacity_plane;
    }
    return header;
}

// Red, green, blue and opacity of a pixel from its samples.
void put_pixel(Reader& reader, const Header& header, const std::uint32_t* samples, std::uint8_t* pixel) {
    for (std::uint32_t plane = 0; plane < header.depth; ++plane)
        if (samples[plane] > header.maxval) reader.refuse("a netpbm sample above its maxval");
    const bool colour = header.colour_planes == rgb_planes;
    pixel[0] = to_eight_bits(samples[0], header.maxval);
    pixel[1] = to_eight_bits(samples[colour ? 1 : 0], header.maxval);
    pixel[2] = to_eight_bits(samples[colour ? 2 : 0], header.maxval);
    const bool opaque = !header.opacity_plane || opaque_alpha(samples[*header.opacity_plane], header.maxval);
    pixel[3] = opaque ? opaque_pixel : transparent_pixel;
}

void read_raster(Reader& reader, const Header& header, std::vector<std::uint8_t>& rgba) {
    const auto width = static_cast<std::size_t>(header.width);
    const auto height = static_cast<std::size_t>(header.height);
    rgba.resize(width * height * rgba_size);
    std::uint8_t* pixel = rgba.data();
    // A PBM bit of 1 is black, the darker of the two samples that PAM calls 0 and 1.
    constexpr std::uint32_t white = 1;
    std::vector<std::uint32_t> samples(header.depth);
    switch (header.encoding) {
    case Encoding::plain_bits:
        for (std::size_t k = 0; k < width * height; ++k, pixel += rgba_size) {
            const int c = reader.skip_space(false);
            if (c == EOF) reader.refuse("the image is cut short");
            if (c != '0' && c != '1') reader.refuse("a PBM sample other than 0 or 1");
            samples[0] = c == '1' ? 0 : white;
            put_pixel(reader, header, samples.data(), pixel);
        }
        break;
    case Encoding::plain:
        for (std::size_t k = 0; k < width * height; ++k, pixel += rgba_size) {
            for (std::uint32_t& sample : samples) {
                int after = 0;
                const std::int64_t value = reader.number(false, after);
                if (after != EOF && !is_space(after) && after != '#') reader.refuse("a bad plain netpbm sample");
                reader.put_back(after);
                sample = value > header.maxval ? header.maxval + 1 : static_cast<std::uint32_t>(value);
            }
            put_pixel(reader, header, samples.data(), pixel);
        }
        break;
    case Encoding::raw_bits: {
        std::vector<std::uint8_t> row((width + bits_per_byte - 1) / bits_per_byte);
        for (std::size_t y = 0; y < height; ++y) {
            reader.read_exactly(row.data(), row.size());
            for (std::size_t x = 0; x < width; ++x, pixel += rgba_size) {
                const int bit = row[x / bits_per_byte] >> (bits_per_byte - 1 - x % bits_per_byte) & 1;
                samples[0] = bit == 1 ? 0 : white;
                put_pixel(reader, header, samples.data(), pixel);
            }
        }
        break;
    }
    case Encoding::raw: {
        const std::size_t sample_size = header.maxval > largest_byte_maxval ? 2 : 1;
        const std::size_t pixel_size = header.depth * sample_size;
        const std::size_t chunk_pixels = std::max<std::size_t>(1, raw_chunk / pixel_size);
        std::vector<std::uint8_t> chunk(chunk_pixels * pixel_size);
        for (std::size_t left = width * height; left > 0;) {
            const std::size_t count = std::min(left, chunk_pixels);
            reader.read_exactly(chunk.data(), count * pixel_size);
            const std::uint8_t* bytes = chunk.data();
            for (std::size_t k = 0; k < count; ++k, pixel += rgba_size) {
                for (std::uint32_t& sample : samples) {
                    sample = sample_size == 1 ? bytes[0] : static_cast<std::uint32_t>(bytes[0] << bits_per_byte | bytes[1]);
                    bytes += sample_size;
                }
                put_pixel(reader, header, samples.data(), pixel);
            }
            left -= count;
        }
        break;
    }
    }
}

}  // namespace

void read_netpbm(const ImageSource& source) {
    Reader reader(source);
    std::vector<std::uint8_t> rgba;
    for (std::size_t number = 0;; ++number) {
        reader.start_header();
        if (reader.header_byte() != 'P') reader.refuse("not a netpbm image");
        const int kind = reader.header_byte();
        if (kind < '1' || kind > '7') reader.refuse("not a netpbm image");
        const Header header = kind == '7' ? pam_header(reader) : classic_header(reader, kind);
        const bool several = number > 0;
        check_size(image_label(source, number, several), header.width, header.height);
        read_raster(reader, header, rgba);
        // Another image may follow; the label of the first says whether one does.
        const int next = reader.skip_space(false);
        const bool last = next == EOF;
        if (!last) reader.put_back(next);
        InputImage image{image_label(source, number, several || !last), static_cast<std::int32_t>(header.width),
                         static_cast<std::int32_t>(header.height), false, rgba, std::nullopt};
        source.take(image);
        if (last) break;
    }
    if (std::ferror(source.stream) != 0) reader.refuse("can't read it");
}

}  // namespace spritegif::image_reading

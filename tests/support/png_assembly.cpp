/*
 * Writes a PNG chunk by chunk from unpacked samples, with the filters, interlacing and IDAT sizes
 * that the RawPng asks for. assemble_png puts the chunks in order and compresses what png_rows
 * returns; png_rows splits the image into passes and has each row packed and then filtered.
 * Filtering works on packed bytes, not on samples, so the packing has to come first.
 */
#include "support/png_assembly.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace test_support {

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
// The passes stand in the order in which their rows go into the file. An image of 5 x 5 gives pass
// 1 the pixel (0, 0), pass 2 the pixel (4, 0) and pass 3 the pixels (0, 4) and (4, 4).
constexpr std::array<Pass, 7> adam7{{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

void put_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::size_t channels(std::uint8_t colour_type) {
    switch (colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// Ties go to left, then above, as a decoder has to make the same choice. With left 10, above 20
// and above_left 12 the estimate is 18, and above is nearest at 2.
int paeth(int left, int above, int above_left) {
    const int estimate = left + above - above_left;
    const int to_left = std::abs(estimate - left), to_above = std::abs(estimate - above),
              to_above_left = std::abs(estimate - above_left);
    if (to_left <= to_above && to_left <= to_above_left) return left;
    return to_above <= to_above_left ? above : above_left;
}

// One row of samples packed at the bit depth.
Bytes pack(const std::vector<std::uint16_t>& samples, std::uint8_t depth) {
    Bytes row;
    if (depth == 16) {
        for (const std::uint16_t sample : samples) {
            row.push_back(static_cast<std::uint8_t>(sample >> 8));
            row.push_back(static_cast<std::uint8_t>(sample));
        }
        return row;
    }
    row.assign((samples.size() * depth + 7) / 8, 0);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const std::size_t bit = k * depth;
        // The first sample takes the high bits: 1, 2, 3 at depth 4 make 12 30. A sample wider than
        // the depth would run into its neighbour's bits.
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | samples[k] << (8 - depth - bit % 8));
    }
    return row;
}

// step is the distance in bytes to the matching byte of the pixel before; above must be as long as
// row. A filter number beyond 4 is written out as it is, before unfiltered bytes.
Bytes filtered(std::uint8_t filter, const Bytes& row, const Bytes& above, std::size_t step) {
    Bytes out{filter};
    for (std::size_t at = 0; at < row.size(); ++at) {
        const int left = at >= step ? row[at - step] : 0;
        const int up = above[at];
        const int up_left = at >= step ? above[at - step] : 0;
        int predicted = 0;
        switch (filter) {
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = paeth(left, up, up_left); break;
        default: break;
        }
        // Kept modulo 256, which the decoder's addition undoes: 5 with 10 predicted is stored as
        // 251.
        out.push_back(static_cast<std::uint8_t>(row[at] - predicted));
    }
    return out;
}

}  // namespace

RawPng raw_png(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t colour_type, bool interlaced) {
    RawPng png;
    png.width = width;
    png.height = height;
    png.bit_depth = bit_depth;
    png.colour_type = colour_type;
    png.interlaced = interlaced;
    return png;
}

Bytes png_chunk(const std::string& type, const Bytes& data) {
    Bytes out;
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    Bytes checked(type.begin(), type.end());
    checked.insert(checked.end(), data.begin(), data.end());
    out.insert(out.end(), checked.begin(), checked.end());
    // The checksum covers type and data, while the length before them counts the data alone.
    put_u32(out, static_cast<std::uint32_t>(crc32_z(0, checked.data(), checked.size())));
    return out;
}

Bytes png_rows(const RawPng& png) {
    const std::size_t per_pixel = channels(png.colour_type);
    if (png.samples.size() != std::size_t{png.width} * png.height * per_pixel) throw std::invalid_argument("samples");
    // At least 1, since one channel at depth 4 would come to 0. RGBA at depth 16 comes to 8.
    const std::size_t step = std::max<std::size_t>(1, per_pixel * png.bit_depth / 8);
    const std::vector<Pass> passes = png.interlaced ? std::vector<Pass>(adam7.begin(), adam7.end()) : std::vector<Pass>{{0, 0, 1, 1}};
    Bytes rows;
    std::size_t row_number = 0;
    for (const Pass& pass : passes) {
        // A pass without pixels has no rows and so no filter bytes either.
        if (png.width <= pass.x0 || png.height <= pass.y0) continue;
        // Each pass is filtered as an image of its own, its first row against zeros.
        Bytes above;
        for (std::uint32_t y = pass.y0; y < png.height; y += pass.dy) {
            std::vector<std::uint16_t> samples;
            for (std::uint32_t x = pass.x0; x < png.width; x += pass.dx)
                for (std::size_t c = 0; c < per_pixel; ++c) samples.push_back(png.samples[(std::size_t{y} * png.width + x) * per_pixel + c]);
            const Bytes row = pack(samples, png.bit_depth);
            if (above.empty()) above.assign(row.size(), 0);
            // The filters take turns, counted on across passes; the list must not be empty.
            const Bytes out = filtered(png.filters[row_number++ % png.filters.size()], row, above, step);
            rows.insert(rows.end(), out.begin(), out.end());
            above = row;
        }
    }
    return rows;
}

Bytes assemble_png(const RawPng& png) {
    Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    put_u32(header, png.width);
    put_u32(header, png.height);
    header.insert(header.end(), {png.bit_depth, png.colour_type, 0, 0, static_cast<std::uint8_t>(png.interlaced ? 1 : 0)});
    const auto append = [&](const std::string& type, const Bytes& data) {
        const Bytes chunk = png_chunk(type, data);
        out.insert(out.end(), chunk.begin(), chunk.end());
    };
    append("IHDR", header);
    for (const auto& [type, data] : png.before) append(type, data);
    const Bytes rows = png_rows(png);
    // The test images are small: their sizes fit zlib's uLong, 32 bits on Windows.
    const auto rows_size = static_cast<uLong>(rows.size());
    Bytes compressed(compressBound(rows_size));
    auto size = static_cast<uLongf>(compressed.size());
    if (compress(compressed.data(), &size, rows.data(), rows_size) != Z_OK) throw std::runtime_error("compress");
    compressed.resize(size);
    // 250 bytes at an idat_size of 100 give chunks of 100, 100 and 50. idat_size must not be 0, or
    // at would not advance.
    for (std::size_t at = 0; at < compressed.size(); at += png.idat_size) {
        const std::size_t end = std::min(compressed.size(), at + png.idat_size);
        append("IDAT", Bytes(compressed.begin() + static_cast<std::ptrdiff_t>(at), compressed.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    for (const auto& [type, data] : png.after) append(type, data);
    append("IEND", {});
    return out;
}

}  // namespace test_support

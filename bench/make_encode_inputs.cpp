// Inputs for bench/encode.sh: images that claim much and hold little, large streams of frames,
// and CL2 frames that are hard to plan. Written into the directory given:
//   encode.pal        entry 0 black, 1 white, the rest colours of their own
//   pixels_1000.gif   a 1024 x 1024 screen and 1000 frames of one pixel each (10000 likewise)
//   tall.gif          one frame of 32767 x 65535 pixels on a 1 x 1 screen, 0.8 MB
//   check.gif         the same encoding of 1000 x 1000 on a screen as large, which a viewer shows
//   frames.ppm        100 MB of 1024 x 1024 PPM frames of palette colours
//   frames.pbm        26 MB of 1024 x 1024 PBM frames
//   diagonal.pam      four 720 x 1001 frames of a diagonal every seventh place, for one cl2 group
//   rgba_NN.png       sixteen 1024 x 1024 RGBA PNGs of palette colours, rows Paeth-filtered
//   index_NN.png      sixteen 1024 x 1024 PNGs of the palette, read by index, Adam7

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int screen = 1024;

Bytes palette() {
    Bytes colours;
    for (int i = 0; i < 256; ++i) {
        const bool grey = i < 2;
        colours.push_back(static_cast<std::uint8_t>(grey ? 255 * i : i));
        colours.push_back(static_cast<std::uint8_t>(grey ? 255 * i : 255 - i));
        colours.push_back(static_cast<std::uint8_t>(grey ? 255 * i : (i * 37) & 0xFF));
    }
    return colours;
}

void put_u16(Bytes& bytes, int value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

// A GIF of the global colour table and frames of one pixel each: minimum code size 8, then
// clear, the index and end as three 9-bit codes.
Bytes one_pixel_frames(int count, const Bytes& colours) {
    const std::string signature = "GIF89a";
    Bytes gif(signature.begin(), signature.end());
    put_u16(gif, screen);
    put_u16(gif, screen);
    gif.insert(gif.end(), {0xF7, 0, 0});
    gif.insert(gif.end(), colours.begin(), colours.end());
    for (int k = 0; k < count; ++k) {
        gif.insert(gif.end(), {0x21, 0xF9, 4, 2 << 2, 0, 0, 0, 0});  // cleared after it is shown
        gif.push_back(0x2C);
        put_u16(gif, k % screen);
        put_u16(gif, (k / screen * 7 + k) % screen);
        put_u16(gif, 1);
        put_u16(gif, 1);
        gif.push_back(0);
        const std::uint32_t index = 2 + static_cast<std::uint32_t>(k % 200);
        const std::uint32_t codes = 256u | index << 9 | 257u << 18;
        gif.insert(gif.end(), {8, 4, static_cast<std::uint8_t>(codes), static_cast<std::uint8_t>(codes >> 8),
                               static_cast<std::uint8_t>(codes >> 16), static_cast<std::uint8_t>(codes >> 24), 0});
    }
    gif.push_back(0x3B);
    return gif;
}

// LZW data (minimum code size 8) of count pixels of one index, as a plain LZW encoder writes
// them: strings of 1, 2, 3, ... pixels until the table is full at code 4095, then the longest
// string, 3839 pixels, again and again, with no clear code, so that little data makes many
// pixels. The code width follows the decoder's count of codes read.
Bytes constant_lzw(std::uint8_t index, std::uint64_t count) {
    constexpr std::uint32_t clear = 256, first_free = 258, last_code = 4095, largest_width = 12;
    Bytes packed;
    std::uint64_t bits = 0;
    int pending = 0;
    std::uint32_t width = 9, running = first_free, limit = 512;
    const auto emit = [&](std::uint32_t code, bool counts) {
        bits |= std::uint64_t{code} << pending;
        pending += static_cast<int>(width);
        for (; pending >= 8; pending -= 8, bits >>= 8) packed.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        if (!counts || running > last_code + 1) return;
        if (++running > limit && width < largest_width) {
            limit <<= 1;
            ++width;
        }
    };
    const auto code_of = [&](std::uint64_t length) { return length == 1 ? std::uint32_t{index} : clear + static_cast<std::uint32_t>(length); };
    emit(clear, false);
    constexpr std::uint64_t longest = last_code - clear;
    for (std::uint64_t length = 1; count > 0; length = std::min(length + 1, longest)) {
        const std::uint64_t take = std::min(length, count);
        emit(code_of(take), true);
        count -= take;
    }
    emit(clear + 1, false);
    if (pending > 0) packed.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    Bytes blocks{8};
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t size = std::min<std::size_t>(255, packed.size() - at);
        blocks.push_back(static_cast<std::uint8_t>(size));
        blocks.insert(blocks.end(), packed.begin() + static_cast<std::ptrdiff_t>(at), packed.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    blocks.push_back(0);
    return blocks;
}

Bytes one_frame(int screen_width, int screen_height, int width, int height, const Bytes& colours) {
    const std::string signature = "GIF89a";
    Bytes gif(signature.begin(), signature.end());
    put_u16(gif, screen_width);
    put_u16(gif, screen_height);
    gif.insert(gif.end(), {0xF7, 0, 0});
    gif.insert(gif.end(), colours.begin(), colours.end());
    gif.push_back(0x2C);
    put_u16(gif, 0);
    put_u16(gif, 0);
    put_u16(gif, width);
    put_u16(gif, height);
    gif.push_back(0);
    const Bytes data = constant_lzw(5, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
    gif.insert(gif.end(), data.begin(), data.end());
    gif.push_back(0x3B);
    return gif;
}

void put_u32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(Bytes& png, const char* type, const Bytes& data) {
    put_u32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put_u32(png, static_cast<std::uint32_t>(crc32_z(0, png.data() + start, png.size() - start)));
}

// A disc of palette colours in rows of bands, as frames.ppm draws them.
int disc_index(int x, int y, int frame) {
    return (x - screen / 2) * (x - screen / 2) + (y - screen / 2) * (y - screen / 2) < 400 * 400 ? 2 + (x / 16 + y / 16 + frame) % 250 : 0;
}

// An RGBA PNG of the disc, every row Paeth-filtered (against the row above, which is what the
// Paeth predictor mostly picks in a picture of bands).
Bytes rgba_png(const Bytes& colours, int frame) {
    Bytes rows;
    Bytes above(screen * 4, 0), row(screen * 4);
    for (int y = 0; y < screen; ++y) {
        for (int x = 0; x < screen; ++x) {
            const int index = disc_index(x, y, frame);
            for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(x * 4 + c)] = colours[static_cast<std::size_t>(index * 3 + c)];
            row[static_cast<std::size_t>(x * 4 + 3)] = index == 0 ? 0 : 255;
        }
        rows.push_back(4);
        for (std::size_t at = 0; at < row.size(); ++at) {
            const int left = at >= 4 ? row[at - 4] : 0, up = above[at], up_left = at >= 4 ? above[at - 4] : 0;
            const int estimate = left + up - up_left;
            const int to_left = std::abs(estimate - left), to_up = std::abs(estimate - up), to_up_left = std::abs(estimate - up_left);
            const int predicted = to_left <= to_up && to_left <= to_up_left ? left : to_up <= to_up_left ? up : up_left;
            rows.push_back(static_cast<std::uint8_t>(row[at] - predicted));
        }
        above = row;
    }
    return rows;
}

// The disc's indices in the seven passes of Adam7, unfiltered.
Bytes interlaced_indices(int frame) {
    struct Pass {
        int x0, y0, dx, dy;
    };
    constexpr Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes rows;
    for (const Pass& pass : passes)
        for (int y = pass.y0; y < screen; y += pass.dy) {
            rows.push_back(0);
            for (int x = pass.x0; x < screen; x += pass.dx) rows.push_back(static_cast<std::uint8_t>(disc_index(x, y, frame)));
        }
    return rows;
}

Bytes png_file(std::uint8_t colour_type, bool interlaced, const Bytes& rows, const Bytes& colours) {
    Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    put_u32(header, screen);
    put_u32(header, screen);
    header.insert(header.end(), {8, colour_type, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
    put_chunk(png, "IHDR", header);
    if (colour_type == 3) {
        put_chunk(png, "PLTE", colours);
        put_chunk(png, "tRNS", {0});
    }
    Bytes compressed(compressBound(rows.size()));
    uLongf size = compressed.size();
    compress2(compressed.data(), &size, rows.data(), rows.size(), 6);
    // IDATs of 8 KiB, as common writers cut them.
    for (std::size_t at = 0; at < size; at += 8192)
        put_chunk(png, "IDAT", Bytes(compressed.begin() + static_cast<std::ptrdiff_t>(at),
                                     compressed.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(size, at + 8192))));
    put_chunk(png, "IEND", {});
    return png;
}

void write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string{argv[1]} + "/";
    const Bytes colours = palette();
    write(dir + "encode.pal", colours);
    write(dir + "pixels_1000.gif", one_pixel_frames(1000, colours));
    write(dir + "pixels_10000.gif", one_pixel_frames(10000, colours));
    write(dir + "tall.gif", one_frame(1, 1, 32767, 65535, colours));
    write(dir + "check.gif", one_frame(1000, 1000, 1000, 1000, colours));

    Bytes ppm;
    for (int frame = 0; frame < 33; ++frame) {
        const std::string header = "P6\n1024 1024\n255\n";
        ppm.insert(ppm.end(), header.begin(), header.end());
        for (int y = 0; y < screen; ++y)
            for (int x = 0; x < screen; ++x) {
                const int index = (x - screen / 2) * (x - screen / 2) + (y - screen / 2) * (y - screen / 2) < 400 * 400
                                      ? 2 + (x / 16 + y / 16 + frame) % 250
                                      : 0;
                ppm.insert(ppm.end(), colours.begin() + index * 3, colours.begin() + index * 3 + 3);
            }
    }
    write(dir + "frames.ppm", ppm);

    Bytes pbm;
    for (int frame = 0; frame < 208; ++frame) {
        const std::string header = "P4\n1024 1024\n";
        pbm.insert(pbm.end(), header.begin(), header.end());
        for (int y = 0; y < screen; ++y)
            for (int x = 0; x < screen; x += 8) pbm.push_back(static_cast<std::uint8_t>(((x / 8 + y + frame) % 3 == 0) ? 0xFF : 0x0F));
    }
    write(dir + "frames.pbm", pbm);

    for (int frame = 0; frame < 16; ++frame) {
        // Two digits; a string glued to a char literal trips GCC 12's -Wrestrict at -O3.
        std::array<char, 4> digits{};
        std::snprintf(digits.data(), digits.size(), "%02d", frame);
        const std::string number{digits.data()};
        write(dir + "rgba_" + number + ".png", png_file(6, false, rgba_png(colours, frame), colours));
        write(dir + "index_" + number + ".png", png_file(3, true, interlaced_indices(frame), colours));
    }

    Bytes pam;
    for (int frame = 0; frame < 4; ++frame) {
        const std::string header = "P7\nWIDTH 720\nHEIGHT 1001\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        pam.insert(pam.end(), header.begin(), header.end());
        for (int y = 0; y < 1001; ++y)
            for (int x = 0; x < 720; ++x) {
                const bool drawn = ((x - y - frame) % 7 + 7) % 7 == 0;
                const int index = drawn ? 5 + frame : 0;
                pam.insert(pam.end(), colours.begin() + index * 3, colours.begin() + index * 3 + 3);
                pam.push_back(drawn ? 255 : 0);
            }
    }
    write(dir + "diagonal.pam", pam);
    return 0;
}

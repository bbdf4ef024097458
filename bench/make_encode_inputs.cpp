// Inputs for bench/encode.sh: images that claim much and hold little, large streams of frames,
// and CL2 frames that are hard to plan. Written into the directory given:
//   encode.pal        entry 0 black, 1 white, the rest colours of their own
//   pixels_1000.gif   a 1024 x 1024 screen and 1000 frames of one pixel each (10000 likewise)
//   tall.gif          one frame declaring 32767 x 65535 on a 1 x 1 screen, its data cut short
//   frames.ppm        100 MB of 1024 x 1024 PPM frames of palette colours
//   frames.pbm        26 MB of 1024 x 1024 PBM frames
//   diagonal.pam      four 720 x 1001 frames of a diagonal every seventh place, for one cl2 group

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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

Bytes tall_frame(const Bytes& colours) {
    const std::string signature = "GIF89a";
    Bytes gif(signature.begin(), signature.end());
    put_u16(gif, 1);
    put_u16(gif, 1);
    gif.insert(gif.end(), {0xF7, 0, 0});
    gif.insert(gif.end(), colours.begin(), colours.end());
    gif.push_back(0x2C);
    put_u16(gif, 0);
    put_u16(gif, 0);
    put_u16(gif, 32767);
    put_u16(gif, 65535);
    gif.insert(gif.end(), {0, 8, 2, 0, 1, 0, 0x3B});
    return gif;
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
    write(dir + "tall.gif", tall_frame(colours));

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

// Writes the seeds of png_differential_fuzz into the directory given as the only argument: a
// small PNG of every colour type and bit depth, with and without Adam7, rows of all five filters
// over several IDATs, tRNS where the kind takes one, an ancillary chunk on each side of the image
// data; each behind the mode byte that makes its CRCs right, so that mutations of it are read
// past them.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/png_assembly.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir{argv[1]};
    struct Kind {
        std::uint8_t colour_type;
        std::vector<std::uint8_t> depths;
    };
    const std::vector<Kind> kinds{{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    unsigned next = 1;
    for (const Kind& kind : kinds)
        for (const std::uint8_t depth : kind.depths)
            for (const bool interlaced : {false, true}) {
                const std::size_t per_pixel = kind.colour_type == 2 ? 3 : kind.colour_type == 4 ? 2 : kind.colour_type == 6 ? 4 : 1;
                test_support::RawPng png = test_support::raw_png(9, 5, depth, kind.colour_type, interlaced);
                const std::uint32_t top = (1u << depth) - 1;
                for (std::size_t k = 0; k < std::size_t{9} * 5 * per_pixel; ++k) {
                    next = next * 1103515245u + 12345u;
                    png.samples.push_back(static_cast<std::uint16_t>((next >> 8) % (top + 1)));
                }
                png.filters = {0, 1, 2, 3, 4};
                png.idat_size = 24;
                if (kind.colour_type == 3) {
                    // Entry i of the palette that the target reads with: (i, 255 - i, 37 i mod 256).
                    std::vector<std::uint8_t> colours;
                    for (std::uint32_t entry = 0; entry <= top; ++entry)
                        colours.insert(colours.end(), {static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(255 - entry),
                                                       static_cast<std::uint8_t>(entry * 37 & 0xFF)});
                    png.before.push_back({"PLTE", colours});
                    png.before.push_back({"tRNS", {0, 128}});
                } else if (kind.colour_type == 0) {
                    png.before.push_back({"tRNS", {0, static_cast<std::uint8_t>(png.samples[0] & 0xFF)}});
                } else if (kind.colour_type == 2) {
                    png.before.push_back({"tRNS", {0, 1, 0, 2, 0, 3}});
                }
                png.before.push_back({"gAMA", {0, 0, 0xB1, 0x8F}});
                png.after.push_back({"tEXt", {'k', 0, 'v'}});
                std::vector<std::uint8_t> input{1};
                const std::vector<std::uint8_t> file = test_support::assemble_png(png);
                input.insert(input.end(), file.begin(), file.end());
                const std::string name = "type" + std::to_string(kind.colour_type) + "-depth" + std::to_string(depth) +
                                         (interlaced ? "-adam7" : "") + ".png";
                std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
            }
    return 0;
}

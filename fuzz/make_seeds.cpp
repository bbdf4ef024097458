// Writes a few tiny, well-formed fuzz inputs into the directory given as the only argument: for
// each layout a file whose frames convert without error, so that fuzzing starts from inputs that
// reach the width inference and the frame export.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "fuzz_input.hpp"

namespace {

using spritegif::Bytes;
using spritegif::draw;
using spritegif::Picture;

const Picture gem = spritegif::gem_picture();

const Picture bar = draw({
    "#####",
    "#o+o#",
    "#####",
}, "#o+");

void write_seed(const std::filesystem::path& path, sprite_fuzz::Layout layout, const Bytes& sprite) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(layout));
    out.write(reinterpret_cast<const char*>(sprite.data()), static_cast<std::streamsize>(sprite.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s directory\n", argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory);
    using sprite_fuzz::Layout;
    write_seed(directory / "cel-one-frame", Layout::cel, spritegif::cel_file({gem}));
    write_seed(directory / "cel-two-frames", Layout::cel, spritegif::cel_file({gem, bar}));
    write_seed(directory / "cow-two-groups", Layout::cow, spritegif::cow_file({{gem, gem}, {bar}}));
    write_seed(directory / "cl2-two-groups", Layout::cl2, spritegif::cl2_file({{gem, gem}, {gem}}));
    return 0;
}

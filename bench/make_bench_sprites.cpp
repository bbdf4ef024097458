// Writes the benchmark inputs into the directory given as the only argument: a palette
// (bench.pal) and one large sprite file of each layout, every frame drawn here:
//   bench.cel  224 frames in one directory, the sizes taking turns
//   bench.cow  28 groups of 8 frames, each group of one size
//   bench.cl2  28 groups of 8 frames, each group of one size
// The sizes run from 32 x 32 to 640 x 480; the frames are the blobs of bench_pictures.hpp.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_pictures.hpp"
#include "drawn_picture.hpp"
#include "core/sprite_writer.hpp"

namespace {

using spritegif::Bytes;
using spritegif::Picture;

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::filesystem::create_directories(directory);

    const std::vector<std::vector<Picture>> groups = bench_pictures::groups_of_one_size();
    const std::vector<Picture> single_directory = bench_pictures::single_directory_frames();

    write_file(directory / "bench.pal", spritegif::distinct_palette());
    write_file(directory / "bench.cel", spritegif::cel_file(single_directory));
    write_file(directory / "bench.cow", spritegif::cow_file(groups));
    write_file(directory / "bench.cl2", spritegif::cl2_file(groups));
    return 0;
}

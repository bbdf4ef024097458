// Writes the benchmark inputs into the directory given as the only argument: a palette
// (bench.pal) and one large sprite file of each layout, every frame drawn here:
//   bench.cel  224 frames in one directory, the sizes taking turns
//   bench.cow  28 groups of 8 frames, each group of one size
//   bench.cl2  28 groups of 8 frames, each group of one size
// The sizes run from 32 x 32 to 640 x 480; the frames are the blobs of bench_pictures.hpp.

#include <array>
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

struct Size {
    int width;
    int height;
};

constexpr std::array<Size, 7> frame_sizes = {{
    {32, 32}, {96, 96}, {256, 256}, {640, 480}, {64, 128}, {320, 240}, {160, 160},
}};
constexpr int group_count = 28;
constexpr int frames_per_group = 8;

std::vector<std::vector<Picture>> groups_of_one_size() {
    std::vector<std::vector<Picture>> groups;
    for (int group = 0; group < group_count; ++group) {
        const Size size = frame_sizes[static_cast<std::size_t>(group) % frame_sizes.size()];
        std::vector<Picture> frames;
        for (int frame = 0; frame < frames_per_group; ++frame)
            frames.push_back(bench_pictures::blob(size.width, size.height, frame));
        groups.push_back(std::move(frames));
    }
    return groups;
}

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

    const std::vector<std::vector<Picture>> groups = groups_of_one_size();
    std::vector<Picture> single_directory;
    for (int frame = 0; frame < group_count * frames_per_group; ++frame) {
        const Size size = frame_sizes[static_cast<std::size_t>(frame) % frame_sizes.size()];
        single_directory.push_back(bench_pictures::blob(size.width, size.height, frame));
    }

    write_file(directory / "bench.pal", spritegif::distinct_palette());
    write_file(directory / "bench.cel", spritegif::cel_file(single_directory));
    write_file(directory / "bench.cow", spritegif::cow_file(groups));
    write_file(directory / "bench.cl2", spritegif::cl2_file(groups));
    return 0;
}

// Writes the benchmark inputs into the directory given as the only argument: a palette
// (bench.pal) and one large sprite file of each layout, every frame drawn here:
//   bench.cel  224 frames in one directory, the sizes taking turns
//   bench.cow  28 groups of 8 frames, each group of one size
//   bench.cl2  28 groups of 8 frames, each group of one size
// The sizes run from 32 x 32 to 640 x 480. Each frame is a textured blob on a transparent ground
// that moves from frame to frame, so that runs of every kind and length occur.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "encoder/sprite_encoder.hpp"

namespace {

using sprite_encoder::Bytes;
using sprite_encoder::Picture;

struct Size {
    int width;
    int height;
};

constexpr std::array<Size, 7> frame_sizes = {{
    {32, 32}, {96, 96}, {256, 256}, {640, 480}, {64, 128}, {320, 240}, {160, 160},
}};
constexpr int group_count = 28;
constexpr int frames_per_group = 8;

std::uint32_t mix(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    return value ^ (value >> 16);
}

// An ellipse filling most of the frame, its centre moving with the frame number; inside it a
// texture of flat patches (fill runs in CL2) and noise (literal runs), with a few holes.
Picture blob(Size size, int frame) {
    Picture picture;
    picture.width = size.width;
    picture.height = size.height;
    picture.pixels.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0);
    const double cx = size.width * (0.45 + 0.02 * (frame % 5));
    const double cy = size.height * (0.55 - 0.02 * (frame % 4));
    const double rx = size.width * 0.42;
    const double ry = size.height * 0.40;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double dx = (x + 0.5 - cx) / rx;
            const double dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy > 1.0) continue;
            const std::uint32_t noise = mix(static_cast<std::uint32_t>((y * size.width + x) * 31 + frame));
            if (noise % 61 == 0) continue;
            const bool flat = ((x / 12 + y / 9) & 1) == 0;
            const std::uint32_t shade = flat ? 1 + (x / 12 + frame) % 200 : 1 + noise % 255;
            picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(shade);
        }
    return picture;
}

std::vector<std::vector<Picture>> groups_of_one_size() {
    std::vector<std::vector<Picture>> groups;
    for (int group = 0; group < group_count; ++group) {
        const Size size = frame_sizes[static_cast<std::size_t>(group) % frame_sizes.size()];
        std::vector<Picture> frames;
        for (int frame = 0; frame < frames_per_group; ++frame) frames.push_back(blob(size, frame));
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
    for (int frame = 0; frame < group_count * frames_per_group; ++frame)
        single_directory.push_back(blob(frame_sizes[static_cast<std::size_t>(frame) % frame_sizes.size()], frame));

    write_file(directory / "bench.pal", sprite_encoder::distinct_palette());
    write_file(directory / "bench.cel", sprite_encoder::cel_file(single_directory));
    write_file(directory / "bench.cow", sprite_encoder::cow_file(groups));
    write_file(directory / "bench.cl2", sprite_encoder::cl2_file(groups));
    return 0;
}

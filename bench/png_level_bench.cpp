// The zlib level and search of the PNG format, chosen by measurement: every frame of the bench
// files (bench.cel, bench.cow, bench.cl2 of make_bench_sprites) written as a still PNG, as -i
// writes them, at each level from 1 to 9, searching for any match or for runs only, beside the still GIFs of -i on the same frames, the size
// that the PNGs are to beat.
//
//   build/bench/png_level_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
//
// Each run writes all the frames once; its counters give the files' total bytes (png_bytes,
// gif_bytes), the PNGs' total against the GIFs' (of_gif), and pixels per second.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "bench_pictures.hpp"
#include "drawn_picture.hpp"
#include "formats/gif_file.hpp"
#include "formats/gif_lzw.hpp"
#include "formats/png_file.hpp"

namespace {

using spritegif::Bytes;

struct Frame {
    Bytes raster;  // bottom row first, as the decoder leaves it
    std::int32_t width;
    std::int32_t height;
};

std::vector<Frame> bench_file_frames() {
    std::vector<spritegif::Picture> pictures = bench_pictures::single_directory_frames();
    for (int copy = 0; copy < 2; ++copy)  // bench.cow and bench.cl2 hold the same groups
        for (const auto& group : bench_pictures::groups_of_one_size())
            pictures.insert(pictures.end(), group.begin(), group.end());
    std::vector<Frame> frames;
    for (const spritegif::Picture& picture : pictures) {
        Frame frame{{}, picture.width, picture.height};
        for (std::int32_t row = picture.height - 1; row >= 0; --row)
            for (std::int32_t column = 0; column < picture.width; ++column)
                frame.raster.push_back(picture.at(column, row));
        frames.push_back(std::move(frame));
    }
    return frames;
}

const std::vector<Frame>& frames() {
    static const std::vector<Frame> all = bench_file_frames();
    return all;
}

const Bytes palette = spritegif::distinct_palette();
std::span<const std::uint8_t, spritegif::palette_size> colours() {
    return std::span<const std::uint8_t, spritegif::palette_size>{palette.data(), spritegif::palette_size};
}

std::int64_t pixel_count() {
    std::int64_t pixels = 0;
    for (const Frame& frame : frames()) pixels += std::int64_t{frame.width} * frame.height;
    return pixels;
}

std::size_t write_gifs() {
    spritegif::LzwEncoder encoder;
    std::size_t bytes = 0;
    Bytes gif;
    for (const Frame& frame : frames()) {
        gif.clear();
        static_cast<void>(spritegif::append_still_gif(gif, colours(), frame.raster, frame.width, frame.height, encoder));
        bytes += gif.size();
    }
    return bytes;
}

void still_gifs(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(bytes = write_gifs());
    state.counters["gif_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * pixel_count());
}
BENCHMARK(still_gifs)->Unit(benchmark::kMillisecond);

void still_pngs(benchmark::State& state) {
    spritegif::PngCompressor compressor(static_cast<int>(state.range(0)),
                                        static_cast<spritegif::DeflateSearch>(state.range(1)));
    std::size_t bytes = 0;
    Bytes png;
    for (auto _ : state) {
        bytes = 0;
        for (const Frame& frame : frames()) {
            png.clear();
            spritegif::append_still_png(png, colours(), frame.raster, frame.width, frame.height, compressor);
            bytes += png.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    static const std::size_t gif_bytes = write_gifs();
    state.counters["png_bytes"] = static_cast<double>(bytes);
    state.counters["of_gif"] = static_cast<double>(bytes) / static_cast<double>(gif_bytes);
    state.SetItemsProcessed(state.iterations() * pixel_count());
}
BENCHMARK(still_pngs)
    ->ArgsProduct({benchmark::CreateDenseRange(1, 9, 1),
                   {static_cast<std::int64_t>(spritegif::DeflateSearch::any_match),
                    static_cast<std::int64_t>(spritegif::DeflateSearch::runs_only)}})
    ->ArgNames({"level", "runs_only"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// In-process benchmarks of spritegif's own work on generated frames: the decoders with their
// width inference (and a CL2 frame after a group's first, decoded without it), the overlap search
// at its worst, frames lying past the end of the file, the PPM writer, and the GIF writer beside
// giflib on the same frames; for comparison, one run of the real ppmtogif on a frame of 640 x 480.
//
//   build/bench/spritegif_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
//
// The bytes per second count run data (file bytes, past the end too) for the decoders, PPM
// bytes for the writer and pixels for the GIF encoders, whose gif_bytes counter is the size of
// the file they made.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_pictures.hpp"
#include "drawn_picture.hpp"
#include "core/sprite_writer.hpp"
#include "output/frame_export.hpp"
#include "formats/gif_file.hpp"
#include "core/cel.hpp"
#include "core/cl2.hpp"
#include "core/sprite_stream.hpp"
#include "platform/platform.hpp"

namespace {

using spritegif::Bytes;

struct Size {
    int width;
    int height;
};
constexpr std::array<Size, 4> frame_sizes = {{{32, 32}, {96, 96}, {256, 256}, {640, 480}}};
// 720,720 places, the frame length below the raster's size with the most divisors (240).
constexpr Size divisor_rich = {1001, 720};
// A CL2 frame of a sprite's size, as the decoder leaves it.
constexpr Size cl2_sprite_size = {96, 96};
constexpr std::uint32_t far_offset = 4096;  // where frames past the end of the file begin
constexpr std::size_t cel_directory_size = 12;

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

using Buffers = std::unique_ptr<spritegif::FrameBuffers>;

// The bytes as a temporary file, read through the program's file source and sprite stream.
class Stream {
public:
    explicit Stream(const Bytes& bytes) {
        std::string name = (std::filesystem::temp_directory_path() / "spritegif-bench-XXXXXX").string();
        const int descriptor = mkstemp(name.data());
        if (descriptor < 0) throw std::runtime_error("cannot make a temporary file");
        const bool written = write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(descriptor);
        path_ = name;
        source_ = spritegif::FileSource::open_regular(path_);
        if (!written || source_ == nullptr) throw std::runtime_error("cannot write the temporary file");
        stream_ = std::make_unique<spritegif::SpriteStream>(*source_);
    }
    ~Stream() { std::filesystem::remove(path_); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    spritegif::SpriteStream& operator*() const { return *stream_; }

private:
    std::string path_;
    std::unique_ptr<spritegif::FileSource> source_;
    std::unique_ptr<spritegif::SpriteStream> stream_;
};

Stream file_of(const Bytes& bytes) { return Stream{bytes}; }

// The colours do not change the work of the PPM writer: a black palette.
const spritegif::Palette black_palette{};

std::string size_name(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

Bytes words(const std::vector<std::uint32_t>& values) {
    Bytes bytes;
    for (const std::uint32_t value : values) spritegif::append_u32(bytes, value);
    return bytes;
}

void decode_cel(benchmark::State& state, Size size) {
    const Bytes sprite = spritegif::cel_file({bench_pictures::blob(size.width, size.height, 0)});
    const Stream file = file_of(sprite);
    const Buffers buffers = spritegif::FrameBuffers::allocate();
    for (auto _ : state) benchmark::DoNotOptimize(spritegif::decode_cel_frame(*file, *buffers, 0, 1, 0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sprite.size() - cel_directory_size));
}

// A cl2 file of one group of one frame; its run data follow the directory and the frame header.
struct Cl2Frame {
    Bytes sprite;
    std::int64_t run_bytes;
};
Cl2Frame cl2_frame(Size size) {
    const Bytes runs = spritegif::encode_cl2_runs(bench_pictures::blob(size.width, size.height, 0));
    return {spritegif::cl2_file({{bench_pictures::blob(size.width, size.height, 0)}}),
            static_cast<std::int64_t>(runs.size())};
}

void decode_cl2(benchmark::State& state, Size size) {
    const Cl2Frame frame = cl2_frame(size);
    const Stream file = file_of(frame.sprite);
    const Buffers buffers = spritegif::FrameBuffers::allocate();
    for (auto _ : state)
        benchmark::DoNotOptimize(spritegif::decode_first_cl2_frame(
            *file, *buffers, static_cast<std::uint32_t>(spritegif::grouped_file_header_size)));
    state.SetBytesProcessed(state.iterations() * frame.run_bytes);
}

// A frame after the first of its group takes the group's width: its decode is the run decoding
// alone, without the overlap search.
void decode_cl2_later_frame(benchmark::State& state, Size size) {
    const spritegif::Picture picture = bench_pictures::blob(size.width, size.height, 0);
    const Bytes sprite = spritegif::cl2_file({{picture, picture}});
    const auto run_bytes = static_cast<std::int64_t>(spritegif::encode_cl2_runs(picture).size());
    const Stream file = file_of(sprite);
    const Buffers buffers = spritegif::FrameBuffers::allocate();
    const auto group_offset = static_cast<std::uint32_t>(spritegif::grouped_file_header_size);
    const std::int32_t width = spritegif::decode_first_cl2_frame(*file, *buffers, group_offset).width;
    for (auto _ : state)
        benchmark::DoNotOptimize(spritegif::decode_later_cl2_frame(*file, *buffers, 1, group_offset, width));
    state.SetBytesProcessed(state.iterations() * run_bytes);
}

// The overlap search alone, on a frame decoded once.
void infer_width_from_overlap(benchmark::State& state, Size size) {
    const Cl2Frame frame = cl2_frame(size);
    const Stream file = file_of(frame.sprite);
    const Buffers buffers = spritegif::FrameBuffers::allocate();
    const spritegif::DecodedFrame decoded = spritegif::decode_first_cl2_frame(
        *file, *buffers, static_cast<std::uint32_t>(spritegif::grouped_file_header_size));
    for (auto _ : state) benchmark::DoNotOptimize(spritegif::infer_width_from_overlap(*buffers, decoded.length));
    state.SetLabel("width " + std::to_string(decoded.width));
}

// A frame of the given places wholly past the end of the file: every byte reads as 0xFF.
void decode_cel_past_end(benchmark::State& state, std::uint32_t places) {
    const Stream file = file_of(words({1, far_offset, far_offset + places}));
    const Buffers buffers = spritegif::FrameBuffers::allocate();
    for (auto _ : state) benchmark::DoNotOptimize(spritegif::decode_cel_frame(*file, *buffers, 0, 1, 0));
    state.SetBytesProcessed(state.iterations() * std::int64_t{places});
}

void decode_cl2_past_end(benchmark::State& state, std::uint32_t places) {
    Bytes sprite(spritegif::grouped_file_header_size, spritegif::file_header_filler);
    // Two bytes a place: 0xFF 0xFF is a literal run of one.
    const std::uint32_t run_bytes = 2 * places;
    const Bytes directory =
        words({1, far_offset, far_offset + static_cast<std::uint32_t>(spritegif::frame_header_size) + run_bytes});
    sprite.insert(sprite.end(), directory.begin(), directory.end());
    const Stream file = file_of(sprite);
    const Buffers buffers = spritegif::FrameBuffers::allocate();
    for (auto _ : state)
        benchmark::DoNotOptimize(spritegif::decode_first_cl2_frame(
            *file, *buffers, static_cast<std::uint32_t>(spritegif::grouped_file_header_size)));
    state.SetBytesProcessed(state.iterations() * std::int64_t{run_bytes});
}

void write_ppm(benchmark::State& state, Size size) {
    const std::vector<std::uint8_t> raster = bench_pictures::blob(size.width, size.height, 0).pixels;
    const File null_device{std::fopen("/dev/null", "wb")};
    for (auto _ : state) benchmark::DoNotOptimize(spritegif::write_ppm(null_device.get(), raster, size.width, size.height, black_palette));
    state.SetBytesProcessed(state.iterations() * 3 * static_cast<std::int64_t>(raster.size()));
}

// export_frame with whatever ppmtogif is on PATH: the time that a converter run costs.
void export_frame_through_ppmtogif(benchmark::State& state, Size size) {
    const std::vector<std::uint8_t> raster = bench_pictures::blob(size.width, size.height, 0).pixels;
    const std::filesystem::path gif_stem = std::filesystem::temp_directory_path() / "spritegif-bench";
    // The converter's progress lines would drown the table: its standard error, inherited from
    // ours, goes to /dev/null for the while.
    const int saved_error = dup(STDERR_FILENO);
    const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null_device, STDERR_FILENO);
    for (auto _ : state) spritegif::export_frame(gif_stem.string(), -1, raster, size.width, size.height, black_palette);
    dup2(saved_error, STDERR_FILENO);
    close(null_device);
    close(saved_error);
    std::filesystem::remove(gif_stem.string() + ".gif");
}

// The frames of the GIF benchmarks: the blobs as rasters, and a frame as the CL2 decoder leaves
// it in the frame buffers, bottom row first.
struct Frame {
    std::vector<std::uint8_t> raster;
    int width;
    int height;
};
Frame blob_frame(Size size) { return {bench_pictures::blob(size.width, size.height, 0).pixels, size.width, size.height}; }
Frame decoded_cl2_frame(Size size) {
    const Cl2Frame frame = cl2_frame(size);
    const Stream file = file_of(frame.sprite);
    const Buffers buffers = spritegif::FrameBuffers::allocate();
    const spritegif::DecodedFrame decoded = spritegif::decode_first_cl2_frame(
        *file, *buffers, static_cast<std::uint32_t>(spritegif::grouped_file_header_size));
    const auto places = static_cast<std::ptrdiff_t>(decoded.width) * static_cast<std::ptrdiff_t>(decoded.height);
    return {{decoded.raster.begin(), decoded.raster.begin() + places}, decoded.width, decoded.height};
}

void count_gif(benchmark::State& state, const Frame& frame, const std::vector<std::uint8_t>& gif) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.raster.size()));
    state.counters["gif_bytes"] = static_cast<double>(gif.size());
}

// The whole still GIF, as spritegif -i makes it, with the encoder that a thread keeps.
void gif_still_ours(benchmark::State& state, const Frame& frame) {
    const std::vector<std::uint8_t> palette = spritegif::distinct_palette();
    const std::span<const std::uint8_t, spritegif::palette_size> colour_table{palette.data(), spritegif::palette_size};
    spritegif::LzwEncoder encoder;
    std::vector<std::uint8_t> gif;
    for (auto _ : state) {
        gif.clear();
        if (spritegif::append_still_gif(gif, colour_table, frame.raster, frame.width, frame.height, encoder) !=
            spritegif::GifStatus::ok)
            state.SkipWithError("frame refused");
        benchmark::DoNotOptimize(gif.data());
    }
    count_gif(state, frame, gif);
}

int write_to_memory(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// The same GIF from giflib: screen, colour table, graphic control, image, a line at a time from
// the top row.
void gif_still_giflib(benchmark::State& state, const Frame& frame) {
    const std::vector<std::uint8_t> palette = spritegif::distinct_palette();
    std::array<GifColorType, spritegif::palette_entries> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    ColorMapObject* colour_map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    // EGifPutLine masks the pixels of its line in place: it gets a copy of its own.
    std::vector<std::uint8_t> raster = frame.raster;
    std::array<GifByteType, 4> control = {0x01, 0, 0, 0};  // index 0 transparent, no delay
    std::vector<std::uint8_t> gif;
    for (auto _ : state) {
        gif.clear();
        int error = 0;
        GifFileType* file = EGifOpen(&gif, write_to_memory, &error);
        EGifSetGifVersion(file, true);
        bool written = file != nullptr && EGifPutScreenDesc(file, frame.width, frame.height, 8, 0, colour_map) == GIF_OK &&
                       EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(control.size()), control.data()) == GIF_OK &&
                       EGifPutImageDesc(file, 0, 0, frame.width, frame.height, false, nullptr) == GIF_OK;
        for (int row = frame.height; written && row-- > 0;)
            written = EGifPutLine(file, raster.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.width),
                                  frame.width) == GIF_OK;
        if (EGifCloseFile(file, &error) != GIF_OK || !written) state.SkipWithError("giflib failed");
        benchmark::DoNotOptimize(gif.data());
    }
    GifFreeMapObject(colour_map);
    count_gif(state, frame, gif);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Size size : frame_sizes) benchmark::RegisterBenchmark(("decode_cel/" + size_name(size)).c_str(), decode_cel, size);
    for (const Size size : frame_sizes) benchmark::RegisterBenchmark(("decode_cl2/" + size_name(size)).c_str(), decode_cl2, size);
    for (const Size size : frame_sizes)
        benchmark::RegisterBenchmark(("decode_cl2_later_frame/" + size_name(size)).c_str(), decode_cl2_later_frame, size);
    benchmark::RegisterBenchmark("infer_width_from_overlap/640x480", infer_width_from_overlap, Size{640, 480});
    benchmark::RegisterBenchmark(("infer_width_from_overlap/" + size_name(divisor_rich)).c_str(),
                                 infer_width_from_overlap, divisor_rich);
    benchmark::RegisterBenchmark("decode_cel_past_end/640x480", decode_cel_past_end, std::uint32_t{640 * 480});
    benchmark::RegisterBenchmark("decode_cel_past_end/raster", decode_cel_past_end,
                                 static_cast<std::uint32_t>(spritegif::raster_size));
    benchmark::RegisterBenchmark("decode_cl2_past_end/640x480", decode_cl2_past_end, std::uint32_t{640 * 480});
    benchmark::RegisterBenchmark("decode_cl2_past_end/raster", decode_cl2_past_end,
                                 static_cast<std::uint32_t>(spritegif::raster_size));
    for (const Size size : frame_sizes) benchmark::RegisterBenchmark(("write_ppm/" + size_name(size)).c_str(), write_ppm, size);
    std::vector<std::pair<std::string, Frame>> gif_frames;
    for (const Size size : frame_sizes) gif_frames.emplace_back(size_name(size), blob_frame(size));
    gif_frames.emplace_back("cl2_frame_" + size_name(cl2_sprite_size), decoded_cl2_frame(cl2_sprite_size));
    for (const auto& [name, frame] : gif_frames) {
        benchmark::RegisterBenchmark(("gif_still_ours/" + name).c_str(), gif_still_ours, frame);
        benchmark::RegisterBenchmark(("gif_still_giflib/" + name).c_str(), gif_still_giflib, frame);
    }
    benchmark::RegisterBenchmark("export_frame_through_ppmtogif/640x480", export_frame_through_ppmtogif, Size{640, 480})
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

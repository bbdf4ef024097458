// Sprite sheets through the built program (-s): the sheet of every bundled sample and benchmark
// file, untrimmed and trimmed, decodes with libspng to the palette and indices in which each
// frame's rectangle, put back at its place in the frame, is the frame the walk decodes; no two
// rectangles overlap. A sheet is one output: a frame that fails, or a full disk, leaves neither
// file, and -j changes no byte.

#include <gtest/gtest.h>

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/frame.hpp"
#include "core/sprite_writer.hpp"
#include "drawn_picture.hpp"
#include "core/walk.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::Picture;
using test_support::Bytes;
using test_support::ScratchDirectory;
using Json = nlohmann::json;

// Holds a decoded sheet unexpanded: one byte per pixel in indices, three bytes per colour in
// palette, and in alpha one byte for each palette entry the file gives an opacity, counted from
// entry 0.
struct PngIndices {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes indices;  // top row first
    Bytes palette;
    Bytes alpha;
};

// Deleter for the unique_ptr in decode_png, so the context is freed also when a check throws
// halfway.
struct ContextFreer {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// libspng returns 0 for success. Anything else becomes an exception, which googletest reports as a
// failure of the running test, so callers need no status of their own.
void check_spng(int status) {
    if (status != 0) throw std::runtime_error(std::string{"libspng: "} + spng_strerror(status));
}

// Reads a PNG from memory, which must outlive the context as libspng doesn't copy it. A file
// without a palette or a transparency chunk throws as well, since both are fetched through
// check_spng.
PngIndices decode_png(const Bytes& png) {
    const std::unique_ptr<spng_ctx, ContextFreer> context{spng_ctx_new(0)};
    check_spng(spng_set_png_buffer(context.get(), png.data(), png.size()));
    spng_ihdr header{};
    check_spng(spng_get_ihdr(context.get(), &header));
    // The tests compare palette indices, so a sheet in true colour is refused even if it would
    // look the same. At 8 bits each index is one whole byte, which lets the callers address pixels
    // as y * width + x.
    if (header.bit_depth != 8 || header.color_type != SPNG_COLOR_TYPE_INDEXED) throw std::runtime_error("not 8-bit paletted");
    PngIndices image{static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height), {}, {}, {}};
    std::size_t size = 0;
    // SPNG_FMT_PNG keeps the file's own pixel format, so the size is width * height bytes and the
    // decoder writes indices rather than colours looked up in the palette.
    check_spng(spng_decoded_image_size(context.get(), SPNG_FMT_PNG, &size));
    image.indices.resize(size);
    check_spng(spng_decode_image(context.get(), image.indices.data(), size, SPNG_FMT_PNG, 0));
    spng_plte plte{};
    check_spng(spng_get_plte(context.get(), &plte));
    for (std::uint32_t i = 0; i < plte.n_entries; ++i)
        image.palette.insert(image.palette.end(), {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
    spng_trns trns{};
    check_spng(spng_get_trns(context.get(), &trns));
    image.alpha.assign(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);
    return image;
}

// Every frame the walk decodes, top row first, in walk order.
class FrameCollector : public spritegif::FrameSink {
public:
    // Turns each frame into a picture of its own and asks for the next, so the collected order is
    // the walk's order, which the atlas entries are matched against by position.
    spritegif::WalkStep frame(std::int32_t, std::int32_t, const spritegif::DecodedFrame& frame) override {
        frames.push_back(spritegif::picture_of(frame));
        return spritegif::WalkStep::go_on;
    }
    std::vector<Picture> frames;
};

// Gives the expected frames straight from the sprite bytes, without the sheet or the atlas. The
// file object supplies both stream and buffers and so has to live until the walk returns.
std::vector<Picture> frames_of(spritegif::Layout layout, const Bytes& sprite) {
    const test_support::SpriteFile file{sprite};
    FrameCollector collector;
    spritegif::walk_frames(layout, file.stream(), file.buffers(), collector);
    return collector.frames;
}

// One sprite to convert: maker is the program that writes the inputs, type the word given on the
// command line, and stem the base name of the two outputs, so bounce.cel gives bounce.png and
// bounce.json.
struct Input {
    const char* name;
    const char* maker;
    const char* palette;
    spritegif::Layout layout;
    const char* type;
    const char* image;
    const char* stem;
};

class SheetOfRealInput : public ::testing::TestWithParam<Input> {};

TEST_P(SheetOfRealInput, RectanglesHoldTheFramesAndNeverOverlap) {
    const Input& input = GetParam();
    const ScratchDirectory dir;
    test_support::make_inputs(input.maker, dir.path());
    const Bytes palette = test_support::read_file(dir / input.palette);
    const std::vector<Picture> frames = frames_of(input.layout, test_support::read_file(dir / input.image));
    // Both passes share one folder and the same output names, so the trimmed run replaces the
    // untrimmed files. The expected frames stay the same, as trimming may change only the layout.
    for (const bool trim : {false, true}) {
        SCOPED_TRACE(trim ? "trimmed" : "untrimmed");
        std::vector<std::string> arguments{"-s", "-q"};
        if (trim) arguments.push_back("--trim");
        arguments.insert(arguments.end(), {input.type, input.palette, input.image});
        const auto result = test_support::run_spritegif(arguments, dir.path(), test_support::Converter::none);
        ASSERT_EQ(result.exit_status, 0) << result.standard_error;
        const PngIndices sheet = decode_png(test_support::read_file(dir / (std::string{input.stem} + ".png")));
        // 768 bytes are 256 colours of three bytes, so the sheet must carry the whole palette,
        // unused entries too.
        EXPECT_EQ(sheet.palette, Bytes(palette.begin(), palette.begin() + 768));
        // A single transparency entry of 0 makes index 0 fully transparent; PNG treats palette
        // entries beyond the listed ones as opaque.
        EXPECT_EQ(sheet.alpha, Bytes{0});
        const Json atlas = Json::parse(test_support::read_text(dir / (std::string{input.stem} + ".json")));
        EXPECT_EQ(atlas["meta"]["image"], std::string{input.stem} + ".png");
        EXPECT_EQ(atlas["meta"]["size"]["w"], sheet.width);
        EXPECT_EQ(atlas["meta"]["size"]["h"], sheet.height);
        // Fatal on a mismatch, because the loop below uses the same k for both lists.
        ASSERT_EQ(atlas["frames"].size(), frames.size());

        // One slot per sheet pixel: -1 while unclaimed, then the number of the frame that took it.
        // A second claim on a slot is an overlap.
        std::vector<int> owner(sheet.indices.size(), -1);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const Json& entry = atlas["frames"][k];
            const Json& rect = entry["frame"];
            const Json& source = entry["spriteSourceSize"];
            const Picture& frame = frames[k];
            ASSERT_EQ(entry["sourceSize"]["w"], frame.width);
            ASSERT_EQ(entry["sourceSize"]["h"], frame.height);
            const int x0 = rect["x"], y0 = rect["y"], w = rect["w"], h = rect["h"];
            const int sx = source["x"], sy = source["y"];
            // Both bounds are fatal since they keep the index into owner and the sheet's pixels
            // within range below.
            ASSERT_LE(x0 + w, sheet.width);
            ASSERT_LE(y0 + h, sheet.height);
            // Put back where it came from: the cut, index 0 around it.
            Picture back = spritegif::transparent_picture(frame.width, frame.height);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The rectangle's corner plus the offset within it, in row order. With a sheet
                    // 100 wide and a corner at 10,5, the pixel x = 2, y = 1 is at (5 + 1) * 100 +
                    // 10 + 2 = 612.
                    const auto place = static_cast<std::size_t>((y0 + y) * sheet.width + x0 + x);
                    EXPECT_EQ(owner[place], -1) << "overlap at " << x0 + x << "," << y0 + y;
                    owner[place] = static_cast<int>(k);
                    back.pixels[static_cast<std::size_t>((sy + y) * frame.width + sx + x)] = sheet.indices[place];
                }
            // This covers the trimmed margin too: a pixel other than index 0 that was cut away
            // would be missing from back and differ here.
            EXPECT_EQ(back.pixels, frame.pixels);
        }
    }
}

// The last argument names each case after its input. Googletest wants these names unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SheetOfRealInput,
    ::testing::Values(
        Input{"BounceSample", MAKE_SAMPLES_BINARY, "sample.pal", spritegif::Layout::cel, "cel", "bounce.cel", "bounce"},
        Input{"GemsSample", MAKE_SAMPLES_BINARY, "sample.pal", spritegif::Layout::cow, "cow", "gems.cow", "gems"},
        Input{"FlamesSample", MAKE_SAMPLES_BINARY, "sample.pal", spritegif::Layout::cl2, "cl2", "flames.cl2", "flames"},
        Input{"BenchCel", BENCH_SPRITES_DIR, "bench.pal", spritegif::Layout::cel, "cel", "bench.cel", "bench"},
        Input{"BenchCow", BENCH_SPRITES_DIR, "bench.pal", spritegif::Layout::cow, "cow", "bench.cow", "bench"},
        Input{"BenchCl2", BENCH_SPRITES_DIR, "bench.pal", spritegif::Layout::cl2, "cl2", "bench.cl2", "bench"}),
    [](const ::testing::TestParamInfo<Input>& test) { return std::string{test.param.name}; });

// The samples in a folder of their own.
struct Samples {
    // The folder exists by the time this body runs, since members are initialised first. The
    // quotes keep a path with spaces one argument.
    Samples() {
        if (std::system(("'" MAKE_SAMPLES_BINARY "' '" + dir.path().string() + "' >/dev/null").c_str()) != 0)
            throw std::runtime_error("make_samples failed");
    }
    ScratchDirectory dir;
};

TEST(SheetRoute, JobsChangeNoByte) {
    const Samples samples;
    std::vector<Bytes> first;
    // The run with one job comes first and becomes the reference for 2 and 8. Each run writes to a
    // new folder, so the file list can't show leftovers from the one before.
    for (const char* jobs : {"1", "2", "8"}) {
        SCOPED_TRACE(jobs);
        const ScratchDirectory out;
        const auto result = test_support::run_spritegif({"-s", "--trim", "-j", jobs, "-o", out.path().string(), "cow",
                                                         "sample.pal", "gems.cow"},
                                                        samples.dir.path(), test_support::Converter::none);
        ASSERT_EQ(result.exit_status, 0) << result.standard_error;
        ASSERT_EQ(out.files(), (std::vector<std::string>{"gems.json", "gems.png"}));
        const std::vector<Bytes> files{test_support::read_file(out / "gems.json"), test_support::read_file(out / "gems.png")};
        if (first.empty()) first = files;
        EXPECT_EQ(files, first);
    }
}

TEST(SheetRoute, AFailureLeavesNeitherFile) {
    const Samples samples;
    // A cel file whose last frame's runs end far past the file.
    Bytes broken = test_support::read_file(samples.dir / "bounce.cel");
    // A cel file starts with a four-byte frame count and an offset for each frame, then one more
    // for the end of the last. With 10 frames that end offset is at 4 + 4 * 10 = 44. Reading just
    // the count's low byte is enough below 256 frames.
    const std::size_t end_entry = 4 + 4 * std::size_t{broken[0]};
    std::fill_n(broken.begin() + static_cast<std::ptrdiff_t>(end_entry), 3, 0);
    // Offsets are little-endian, so the bytes 00 00 00 7f read as 0x7f000000, about 2 GB.
    broken[end_entry + 3] = 0x7f;
    test_support::write_file(samples.dir / "broken.cel", broken);
    // The broken file comes first, so bounce.json can exist afterwards only if the run went on
    // past the failure. The exit status is still 1.
    const auto result = test_support::run_spritegif({"-s", "-q", "cel", "sample.pal", "broken.cel", "bounce.cel"},
                                                    samples.dir.path(), test_support::Converter::none);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.standard_error.starts_with("broken.cel: ")) << result.standard_error;
    EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1);
    EXPECT_FALSE(std::filesystem::exists(samples.dir / "broken.png"));
    EXPECT_FALSE(std::filesystem::exists(samples.dir / "broken.json"));
    // The next image is converted all the same.
    EXPECT_TRUE(std::filesystem::exists(samples.dir / "bounce.json"));

    for (const char* full : {"bounce.png", "bounce.json"}) {
        SCOPED_TRACE(full);
        const ScratchDirectory out;
        // Opening /dev/full succeeds and writing to it fails as on a full disk. The link puts that
        // failure under one output's name at a time, the sheet's and then the atlas's.
        std::filesystem::create_symlink("/dev/full", out / full);
        const auto on_full = test_support::run_spritegif({"-s", "-q", "-o", out.path().string(), "cel", "sample.pal", "bounce.cel"},
                                                         samples.dir.path(), test_support::Converter::none);
        EXPECT_EQ(on_full.exit_status, 1);
        EXPECT_EQ(std::count(on_full.standard_error.begin(), on_full.standard_error.end(), '\n'), 1) << on_full.standard_error;
        // The atlas is written after the sheet: a sheet that failed leaves no atlas behind.
        if (std::string{full} == "bounce.png") {
            EXPECT_FALSE(std::filesystem::exists(out / "bounce.json"));
        }
    }
}

TEST(SheetRoute, ASheetPastTheTextureLimitIsWrittenWithAWarning) {
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", spritegif::distinct_palette());
    // One row of 16400 pixels is 16 over the limit of 16384. Marking both ends shows in the
    // comparison below if either edge is lost.
    Picture wide = spritegif::transparent_picture(16400, 1);
    wide.pixels.front() = wide.pixels.back() = 5;
    test_support::write_file(dir / "wide.cel", spritegif::cel_file({wide}));
    const auto result =
        test_support::run_spritegif({"-s", "-q", "-w", "16400", "cel", "pal", "wide.cel"}, dir.path(), test_support::Converter::none);
    EXPECT_EQ(result.exit_status, 0);
    // The warning appears despite -q and is the whole of standard error, while the exit status
    // stays 0.
    EXPECT_EQ(result.standard_error, "sheet is 16400 x 1: many engines load no texture over 16384 pixels a side\n");
    const PngIndices sheet = decode_png(test_support::read_file(dir / "wide.png"));
    // A single untrimmed frame fills the sheet, so the pixels can be compared directly without the
    // atlas.
    EXPECT_EQ(sheet.indices, wide.pixels);
    EXPECT_TRUE(std::filesystem::exists(dir / "wide.json"));
}

}  // namespace

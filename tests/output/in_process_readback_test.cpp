// The in-process GIFs of real inputs (the bundled samples and the benchmark's large files)
// against the converter route with the machine's ppmtogif: every frame GIF of -i decodes with
// giftopnm to exactly the colours of the converter's GIF, and giflib reads the sprite's own
// indices from it, index 0 transparent; every animation of -a holds exactly the frames that
// the script's gifmerge line names, in order, with the animation's extensions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/gif_reading.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using test_support::Bytes;
using test_support::Converter;
using test_support::GifContents;
using test_support::ScratchDirectory;

// GIF disposal method 2: the frame's area is cleared to the background before the next frame is
// drawn, so frames with transparent pixels don't pile up on each other.
constexpr int restore_background = 2;
// In hundredths of a second, the unit of GIF delays: 20 is a fifth of a second, the same value as
// the merge line's -20.
constexpr int animation_delay = 20;

struct Input {
    const char* name;
    const char* maker;  // the program that writes the input files into a directory, or their folder
    const char* palette;
    const char* type;
    const char* image;
};

// Splits at whitespace alone and gives quotes no meaning, so a file name with a blank in it would
// come out as several words.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// The merge lines of a script: the animation's name, then its frames' names.
std::vector<std::vector<std::string>> merge_lines(const std::string& script) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream stream(script);
    for (std::string line; std::getline(stream, line);) {
        const std::vector<std::string> words = words_of(line);
        if (words.empty() || words[0] != "gifmerge") continue;
        // gifmerge -0,0,0 -20 -l0 FRAME... > ANIMATION
        std::vector<std::string> names{words.back()};
        // The first four words are the command and its three options, the last two are ">" and the
        // animation. From "gifmerge -0,0,0 -20 -l0 a.gif b.gif > c.gif" the range takes a.gif and
        // b.gif, and the result is {c.gif, a.gif, b.gif}. A merge line must have at least six
        // words, or the range would run backwards.
        names.insert(names.end(), words.begin() + 4, words.end() - 2);
        lines.push_back(names);
    }
    return lines;
}

class InProcessReadBack : public ::testing::TestWithParam<Input> {
protected:
    // Either a skip or a fatal failure here keeps the test body from running. Under CI the missing
    // tools fail the test, since a skip could go unnoticed there.
    void SetUp() override {
        if (test_support::netpbm_available()) return;
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string_view{ci} == "true") FAIL() << "ppmtogif or giftopnm is not on PATH; CI must have netpbm";
        GTEST_SKIP() << "ppmtogif or giftopnm is not on PATH";
    }

    // Makes the inputs in a directory of its own and converts them there with the options.
    void convert(const ScratchDirectory& dir, const std::vector<std::string>& options, Converter converter) const {
        const Input& input = GetParam();
        test_support::make_inputs(input.maker, dir.path());
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {input.type, input.palette, input.image});
        const auto result = test_support::run_spritegif(arguments, dir.path(), converter);
        ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    }
};

// Both runs start from inputs made afresh by the same maker, so differences in the GIFs come from
// the route taken and not from the input.
TEST_P(InProcessReadBack, FrameGifsHaveTheConvertersColoursAndTheSpritesIndices) {
    const ScratchDirectory by_converter;
    const ScratchDirectory in_process;
    convert(by_converter, {}, Converter::real);
    convert(in_process, {"-i", "-j", "4"}, Converter::none);
    const Bytes palette = test_support::read_file(in_process / GetParam().palette);

    // Equal lists let the loop open each name in both directories.
    ASSERT_EQ(in_process.files(), by_converter.files());
    int gifs = 0;
    for (const std::string& name : in_process.files()) {
        if (!name.ends_with(".gif")) continue;
        SCOPED_TRACE(name);
        ++gifs;
        const Bytes colours = test_support::decode_gif(in_process / name);
        EXPECT_TRUE(colours == test_support::decode_gif(by_converter / name));
        const GifContents gif = test_support::read_gif(test_support::read_file(in_process / name));
        // The table must equal the palette file byte for byte, in its order, or the sprite's
        // indices would point at other colours.
        EXPECT_EQ(gif.colour_table, palette);
        ASSERT_EQ(gif.images.size(), 1u);
        const test_support::GifImage& image = gif.images[0];
        EXPECT_EQ(gif.screen_width, image.width);
        EXPECT_EQ(gif.screen_height, image.height);
        EXPECT_EQ(image.transparent_index, 0);
        EXPECT_FALSE(image.local_colour_table);
        EXPECT_FALSE(image.interlaced);
        // The colours giftopnm gave are the palette's entries of the indices giflib read.
        EXPECT_EQ(colours, test_support::ppm_of(image.width, image.height, image.indices, palette));
    }
    // Without this, a run that wrote no GIF would pass with the loop's checks never reached.
    EXPECT_GT(gifs, 0);
}

TEST_P(InProcessReadBack, AnimationsHoldTheFramesOfTheirMergeLines) {
    const ScratchDirectory by_frames;
    const ScratchDirectory animated;
    convert(by_frames, {"-i"}, Converter::none);
    convert(animated, {"-a", "-j", "4"}, Converter::none);
    const Bytes palette = test_support::read_file(animated / GetParam().palette);

    std::vector<std::string> script_names;
    for (const std::string& name : by_frames.files())
        if (name.ends_with(".bat")) script_names.push_back(name);
    ASSERT_EQ(script_names.size(), 1u);
    const auto lines = merge_lines(test_support::read_text(by_frames / script_names[0]));
    ASSERT_FALSE(lines.empty());

    std::vector<std::string> expected_gifs;
    for (const auto& names : lines) {
        SCOPED_TRACE(names[0]);
        expected_gifs.push_back(names[0]);
        const GifContents gif = test_support::read_gif(test_support::read_file(animated / names[0]));
        EXPECT_EQ(gif.colour_table, palette);
        EXPECT_EQ(gif.loop_count, 0);
        ASSERT_EQ(gif.images.size(), names.size() - 1);
        Bytes frame_colours;
        int widest = 0;
        int tallest = 0;
        for (std::size_t k = 1; k < names.size(); ++k) {
            const GifContents frame = test_support::read_gif(test_support::read_file(by_frames / names[k]));
            const test_support::GifImage& image = gif.images[k - 1];
            EXPECT_EQ(image.indices, frame.images.at(0).indices) << names[k];
            EXPECT_EQ(image.width, frame.images[0].width);
            EXPECT_EQ(image.height, frame.images[0].height);
            EXPECT_EQ(image.left, 0);
            EXPECT_EQ(image.disposal, restore_background);
            EXPECT_EQ(image.delay, animation_delay);
            EXPECT_EQ(image.transparent_index, 0);
            widest = std::max(widest, image.width);
            tallest = std::max(tallest, image.height);
            const Bytes colours = test_support::decode_gif(by_frames / names[k]);
            frame_colours.insert(frame_colours.end(), colours.begin(), colours.end());
        }
        EXPECT_EQ(gif.screen_width, widest);
        EXPECT_EQ(gif.screen_height, tallest);
        // Every frame stands on the screen's bottom edge.
        for (const test_support::GifImage& image : gif.images) EXPECT_EQ(image.top, tallest - image.height);
        EXPECT_TRUE(test_support::decode_gif_images(animated / names[0]) == frame_colours);
    }
    // The animations alone: no frame GIFs, no script.
    std::vector<std::string> gifs;
    for (const std::string& name : animated.files()) {
        EXPECT_FALSE(name.ends_with(".bat")) << name;
        if (name.ends_with(".gif")) gifs.push_back(name);
    }
    std::sort(expected_gifs.begin(), expected_gifs.end());
    EXPECT_EQ(gifs, expected_gifs);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InProcessReadBack,
    ::testing::Values(Input{"BounceSample", MAKE_SAMPLES_BINARY, "sample.pal", "cel", "bounce.cel"},
                      Input{"GemsSample", MAKE_SAMPLES_BINARY, "sample.pal", "cow", "gems.cow"},
                      Input{"FlamesSample", MAKE_SAMPLES_BINARY, "sample.pal", "cl2", "flames.cl2"},
                      Input{"BenchCel", BENCH_SPRITES_DIR, "bench.pal", "cel", "bench.cel"},
                      Input{"BenchCow", BENCH_SPRITES_DIR, "bench.pal", "cow", "bench.cow"},
                      Input{"BenchCl2", BENCH_SPRITES_DIR, "bench.pal", "cl2", "bench.cl2"}),
    [](const ::testing::TestParamInfo<Input>& test) { return std::string{test.param.name}; });

}  // namespace

// The PNG outputs through the built program, read back by libspng, Pillow and the strict reader
// of support/png_reading.hpp: -f png writes each frame as a PNG of the sprite's own indices
// under the GIF's name, with no script; -a -f png each animation as an APNG holding the frames
// of -a's GIF, placed alike; -j changes no byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drawn_picture.hpp"
#include "support/gif_reading.hpp"
#include "support/png_reading.hpp"
#include "support/process.hpp"
#include "support/required_programs.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::Picture;
using test_support::Bytes;
using test_support::RunResult;
using test_support::SpriteFolder;
using test_support::StrictPng;
using Files = std::vector<std::string>;
using Groups = std::vector<std::vector<Picture>>;

// The table of layouts copies these pictures during static initialization, which follows the order
// of definition within a file, so they must stay above it.
const Picture gem = spritegif::gem_picture();
const Picture bar = spritegif::draw({"..####..", "..#..#..", "..####.."});
const Picture ring = spritegif::draw({".#2#.", "#...#", "#...#", ".#2#."});
const Picture wide = spritegif::draw({"#1#2#3#4#5#6#7#8#9"});

// The frame names form one flat list across the groups, while the animations have one name per
// group.
struct Layout {
    const char* name;
    const char* type;
    const char* image;
    Groups groups;       // a cel file's frames are its one group
    Files frame_files;   // of -f png, frame by frame
    Files animations;    // of -a -f png, group by group
};

// Keep the name lists in step with the groups: the cow has groups of two and one frames, hence
// three frame names and two animations. The thread test picks its layout by position, so new
// entries belong at the end.
const std::vector<Layout> layouts = {
    {"cel of one frame", "cel", "hero.cel", {{gem}}, {"hero.png"}, {"hero.png"}},
    {"cel of four frames of mixed sizes", "cel", "hero.cel", {{gem, bar, ring, wide}},
     {"hero_000.png", "hero_001.png", "hero_002.png", "hero_003.png"}, {"hero.png"}},
    {"cow with a group of one frame", "cow", "hero.cow", {{ring, gem}, {bar}},
     {"hero_000_000.png", "hero_000_001.png", "hero_001_000.png"}, {"hero_000.png", "hero_001.png"}},
    {"cl2 of two groups", "cl2", "hero.cl2", {{ring, ring}, {gem, gem, gem}},
     {"hero_000_000.png", "hero_000_001.png", "hero_001_000.png", "hero_001_001.png", "hero_001_002.png"},
     {"hero_000.png", "hero_001.png"}},
};

// Only the first group goes into a cel file, and a type other than cel or cow is built as cl2, so
// a new type needs a branch of its own.
Bytes sprite_of(const Layout& layout) {
    const std::string type = layout.type;
    if (type == "cel") return spritegif::cel_file(layout.groups.at(0));
    if (type == "cow") return spritegif::cow_file(layout.groups);
    return spritegif::cl2_file(layout.groups);
}

// The options come by value because the positional arguments are appended to them: -a -f png
// becomes -a -f png cel pal hero.cel for the first layout.
RunResult convert(const SpriteFolder& folder, Files options, const Layout& layout) {
    test_support::write_file(folder.dir / "pal", folder.palette);
    test_support::write_file(folder.dir / layout.image, sprite_of(layout));
    options.insert(options.end(), {layout.type, "pal", layout.image});
    return test_support::run_spritegif(options, folder.dir.path(), test_support::Converter::none);
}

// Standard error is compared with this text as a whole, so a missing, extra or reordered line
// fails the test.
std::string reports_of(const Layout& layout) {
    std::string reports;
    for (const auto& group : layout.groups)
        for (const Picture& frame : group) reports += test_support::report_line(frame.width * frame.height, frame.width, frame.height);
    return reports;
}

// The folder's listing is compared with this sorted list in full, inputs included, so a stray
// script or leftover file is caught as well as a missing output.
Files with_inputs(const Layout& layout, Files names) {
    names.insert(names.end(), {"pal", layout.image});
    std::sort(names.begin(), names.end());
    return names;
}

// The picture on a canvas of index 0, standing on its bottom edge or hanging from its top.
Bytes on_canvas(const Picture& picture, std::int32_t width, std::int32_t height, bool bottom) {
    // The picture must fit the canvas, since nothing is clipped. It stays at the left edge, and at
    // the bottom a picture 3 high on a canvas 10 high starts at row 7.
    Bytes canvas(static_cast<std::size_t>(width * height), 0);
    const std::int32_t top = bottom ? height - picture.height : 0;
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x)
            canvas[static_cast<std::size_t>((top + y) * width + x)] = picture.at(x, y);
    return canvas;
}

void expect_spng_reads(const Bytes& png, std::uint32_t width, std::uint32_t height, const Bytes& indices,
                       const Bytes& palette) {
    test_support::SpngImage image;
    // A failed assertion leaves only this helper; the calling test carries on with its next check.
    ASSERT_NO_THROW(image = test_support::decode_with_spng(png));
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    // Compared as a bool so that a failure prints a short message instead of two long lists of
    // bytes.
    EXPECT_TRUE(image.indices == indices) << "the indices differ";
    EXPECT_EQ(image.palette, palette);
    // A single alpha entry of zero makes index 0 transparent; in PNG, palette entries beyond the
    // alpha list are opaque.
    EXPECT_EQ(image.alpha, Bytes{0});
}

TEST(PngFrames, AreTheFramesGifNamesInPngWithTheSpritesIndicesAndNoScript) {
    for (const Layout& layout : layouts) {
        // The short and the long spelling of the format, without and with -i, must lead to the
        // same files.
        for (const Files& options : {Files{"-f", "png"}, Files{"-i", "--format=png"}}) {
            SCOPED_TRACE(std::string{layout.name} + ", " + options[0]);
            const SpriteFolder folder;

            const RunResult result = convert(folder, options, layout);

            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(result.standard_error, reports_of(layout));
            // Stops here on a wrong listing, because the loops below open the files by these
            // names.
            ASSERT_EQ(folder.dir.files(), with_inputs(layout, layout.frame_files));
            // Counts across the groups without a reset, as the list of names is flat: in the cow,
            // the frame of group 1 is entry 2.
            std::size_t k = 0;
            for (const auto& group : layout.groups) {
                for (const Picture& frame : group) {
                    const std::string& name = layout.frame_files[k++];
                    SCOPED_TRACE(name);
                    const auto width = static_cast<std::uint32_t>(frame.width);
                    const auto height = static_cast<std::uint32_t>(frame.height);
                    expect_spng_reads(folder.file(name), width, height, frame.pixels, folder.palette);
                    StrictPng strict;
                    ASSERT_NO_THROW(strict = test_support::read_strictly(folder.file(name)));
                    // The exact list also rules out animation chunks and any extra metadata in a
                    // single frame's file.
                    EXPECT_EQ(strict.chunk_types, (Files{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
                }
            }
        }
    }
}

// The last two fields are the results expected from the options and must be changed together with
// them.
struct Placement {
    const char* name;
    Files options;
    bool bottom;
    int delay;
};

// The first entry passes no options, so it pins down the defaults: frames on the bottom edge and a
// delay of 20.
const Placement placements[] = {
    {"bottom", {}, true, 20},
    {"top, a delay of 7", {"--anchor=top", "--delay=7"}, false, 7},
};

// Each APNG passes the strict reading, shows its frames where they stand to libspng (the first)
// and Pillow (all), and holds the frames of -a's GIF at the same places.
TEST(PngAnimations, HoldTheFramesOfTheGifAnimationsWhereTheyStand) {
    test_support::require_programs(test_support::pillow_available(), "Pillow (python3-pil)");
    for (const Layout& layout : layouts) {
        for (const Placement& placement : placements) {
            SCOPED_TRACE(std::string{layout.name} + ", " + placement.name);
            const SpriteFolder folder;
            // The GIFs get a folder of their own, so that the exact listing of the PNG folder is
            // not disturbed.
            const SpriteFolder gifs;
            Files options{"-a", "-f", "png"};
            options.insert(options.end(), placement.options.begin(), placement.options.end());
            Files gif_options{"-a"};
            gif_options.insert(gif_options.end(), placement.options.begin(), placement.options.end());

            const RunResult result = convert(folder, options, layout);
            ASSERT_EQ(convert(gifs, gif_options, layout).exit_status, 0);

            EXPECT_EQ(result.exit_status, 0);
            EXPECT_EQ(result.standard_error, reports_of(layout));
            ASSERT_EQ(folder.dir.files(), with_inputs(layout, layout.animations));
            for (std::size_t g = 0; g < layout.groups.size(); ++g) {
                const std::string& name = layout.animations[g];
                SCOPED_TRACE(name);
                const std::vector<Picture>& frames = layout.groups[g];
                const Bytes png = folder.file(name);
                StrictPng strict;
                ASSERT_NO_THROW(strict = test_support::read_strictly(png));
                // A group of one frame gives a plain PNG without animation chunks, so there is no
                // frame list to compare with a GIF.
                if (frames.size() == 1) {
                    EXPECT_EQ(strict.chunk_types, (Files{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
                    expect_spng_reads(png, static_cast<std::uint32_t>(frames[0].width),
                                      static_cast<std::uint32_t>(frames[0].height), frames[0].pixels, folder.palette);
                    continue;
                }
                // Dropping the last four characters removes .png, so hero_000.png is checked
                // against hero_000.gif.
                const test_support::GifContents gif = test_support::read_gif(gifs.file(layout.animations[g].substr(0, name.size() - 4) + ".gif"));
                ASSERT_EQ(gif.images.size(), frames.size());
                EXPECT_EQ(strict.width, static_cast<std::uint32_t>(gif.screen_width));
                EXPECT_EQ(strict.height, static_cast<std::uint32_t>(gif.screen_height));
                EXPECT_EQ(strict.frame_count, frames.size());
                // Zero plays means an endless loop in an APNG.
                EXPECT_EQ(strict.plays, 0u);
                const auto width = static_cast<std::int32_t>(strict.width);
                const auto height = static_cast<std::int32_t>(strict.height);
                std::vector<test_support::PillowFrame> shown;
                ASSERT_NO_THROW(shown = test_support::pillow_frames(folder.dir / name));
                ASSERT_EQ(shown.size(), frames.size());
                for (std::size_t k = 0; k < frames.size(); ++k) {
                    SCOPED_TRACE("frame " + std::to_string(k));
                    const test_support::StrictFrame& frame = strict.frames[k];
                    const test_support::GifImage& image = gif.images[k];
                    // With a screen 10 high, a frame 3 high must start at row 7 on the bottom edge
                    // and at row 0 when anchored to the top.
                    EXPECT_EQ(image.top, placement.bottom ? gif.screen_height - frames[k].height : 0);
                    EXPECT_EQ(image.delay, placement.delay);
                    EXPECT_EQ(frame.delay_numerator, placement.delay);
                    // GIF delays count hundredths of a second, so a denominator of 100 lets the
                    // same number serve as the numerator: 7 becomes 7/100.
                    EXPECT_EQ(frame.delay_denominator, 100);
                    // In an APNG, dispose 1 clears the frame's area after it is shown and blend 0
                    // overwrites instead of mixing. Together they keep a smaller frame from
                    // showing remains of the one before, which the canvas comparison depends on.
                    EXPECT_EQ(frame.dispose, 1);
                    EXPECT_EQ(frame.blend, 0);
                    const Bytes canvas = on_canvas(frames[k], width, height, placement.bottom);
                    // The first frame doubles as the still image that readers without APNG support
                    // show, so it has to cover the whole canvas. Later frames carry only their own
                    // rectangle, with offsets equal to the GIF's.
                    if (k == 0) {
                        EXPECT_TRUE(frame.indices == canvas);
                        expect_spng_reads(png, strict.width, strict.height, canvas, folder.palette);
                    } else {
                        EXPECT_EQ(frame.left, static_cast<std::uint32_t>(image.left));
                        EXPECT_EQ(frame.top, static_cast<std::uint32_t>(image.top));
                        EXPECT_EQ(frame.width, static_cast<std::uint32_t>(image.width));
                        EXPECT_EQ(frame.height, static_cast<std::uint32_t>(image.height));
                        EXPECT_TRUE(frame.indices == image.indices) << "the indices differ from the GIF's";
                        EXPECT_TRUE(frame.indices == frames[k].pixels);
                    }
                    EXPECT_EQ(shown[k].width, width);
                    EXPECT_EQ(shown[k].height, height);
                    // Palette mode means Pillow's pixels are indices, which can be compared with
                    // the canvas directly.
                    EXPECT_EQ(shown[k].mode, "P");
                    EXPECT_TRUE(shown[k].indices == canvas) << "Pillow shows the frame elsewhere";
                }
            }
        }
    }
}

// Every file of the folder but the inputs, with its bytes.
std::vector<std::pair<std::string, Bytes>> outputs_of(const SpriteFolder& folder, const std::string& image) {
    // Names and bytes are kept together, so comparing two folders finds a missing or renamed file
    // as well as a changed byte.
    std::vector<std::pair<std::string, Bytes>> outputs;
    for (const std::string& name : folder.dir.files())
        if (name != "pal" && name != image) outputs.emplace_back(name, folder.file(name));
    return outputs;
}

TEST(PngOutputs, AreTheSameBytesOnOneTwoOrEightThreads) {
    // This is the cl2 layout, with five frames in two groups, so the threads have several frames
    // and files to share out.
    const Layout& layout = layouts[3];
    for (const char* mode : {"-i", "-a"}) {
        SCOPED_TRACE(mode);
        // The run with one job is made once per mode and serves as the reference for both larger
        // thread counts.
        const SpriteFolder alone;
        ASSERT_EQ(convert(alone, {mode, "-f", "png", "-j", "1"}, layout).exit_status, 0);
        for (const char* jobs : {"2", "8"}) {
            SCOPED_TRACE(jobs);
            const SpriteFolder folder;
            const RunResult result = convert(folder, {mode, "-f", "png", "-j", jobs}, layout);
            EXPECT_EQ(result.exit_status, 0);
            // The reports must keep the frames' order too, however the threads finish.
            EXPECT_EQ(result.standard_error, reports_of(layout));
            EXPECT_EQ(outputs_of(folder, layout.image), outputs_of(alone, layout.image));
        }
    }
}

}  // namespace

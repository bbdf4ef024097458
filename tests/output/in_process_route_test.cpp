// The in-process routes through the built program: -i writes the converter route's files with
// GIFs of the sprite's own indices, -a one GIF per animation, and -j changes nothing of what
// comes out. Every GIF is compared byte for byte with what the GIF writer makes of the frame in
// process (the writer itself is judged by giflib in gif_readback_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drawn_picture.hpp"
#include "formats/gif_file.hpp"
#include "support/process.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

namespace fs = std::filesystem;
using spritegif::Picture;
using test_support::Bytes;
using test_support::Converter;
using test_support::RunResult;
using test_support::SpriteFolder;
using Files = std::vector<std::string>;
using Groups = std::vector<std::vector<Picture>>;

const Picture gem = spritegif::gem_picture();
const Picture bar = spritegif::draw({"..####..", "..#..#..", "..####.."});
const Picture ring = spritegif::draw({".#2#.", "#...#", "#...#", ".#2#."});

std::span<const std::uint8_t, spritegif::palette_size> colour_table(const Bytes& palette) {
    return std::span<const std::uint8_t, spritegif::palette_size>{palette.data(), spritegif::palette_size};
}

// What the GIF writer makes of the picture in process.
Bytes still_gif(const Picture& picture, const Bytes& palette) {
    Bytes gif;
    spritegif::LzwEncoder encoder;
    EXPECT_EQ(spritegif::append_still_gif(gif, colour_table(palette), test_support::raster_of(picture), picture.width,
                                          picture.height, encoder),
              spritegif::GifStatus::ok);
    return gif;
}

Bytes animated_gif(const std::vector<Picture>& frames, const Bytes& palette) {
    if (frames.size() == 1) return still_gif(frames[0], palette);
    spritegif::GifAnimation animation(colour_table(palette));
    spritegif::LzwEncoder encoder;
    for (const Picture& frame : frames)
        EXPECT_EQ(animation.add_frame(test_support::raster_of(frame), frame.width, frame.height, encoder),
                  spritegif::GifStatus::ok);
    return std::move(animation).finish();
}

// Writes the palette and the sprite file into the folder, then runs spritegif with the options
// before `type pal image`.
RunResult convert_with_options(const SpriteFolder& folder, const Files& options, const std::string& type,
                               const std::string& image, const Bytes& sprite, Converter converter = Converter::none) {
    test_support::write_file(folder.dir / "pal", folder.palette);
    test_support::write_file(folder.dir / image, sprite);
    Files arguments = options;
    arguments.insert(arguments.end(), {type, "pal", image});
    return test_support::run_spritegif(arguments, folder.dir.path(), converter);
}

// Every file of the folder but the inputs, with its bytes.
std::vector<std::pair<std::string, Bytes>> outputs_of(const SpriteFolder& folder, const std::string& image) {
    std::vector<std::pair<std::string, Bytes>> outputs;
    for (const std::string& name : folder.dir.files())
        if (name != "pal" && name != image) outputs.emplace_back(name, folder.file(name));
    return outputs;
}

struct Layout {
    const char* name;
    const char* type;
    const char* image;
    Groups groups;  // a cel file's frames are its one group
};

Bytes sprite_of(const Layout& layout) {
    const std::string type = layout.type;
    if (type == "cel") return spritegif::cel_file(layout.groups.at(0));
    if (type == "cow") return spritegif::cow_file(layout.groups);
    return spritegif::cl2_file(layout.groups);
}

const std::vector<Layout> layouts = {
    {"cel of one frame", "cel", "hero.cel", {{gem}}},
    {"cel of three frames", "cel", "hero.cel", {{gem, bar, ring}}},
    {"cow with a group of one frame", "cow", "hero.cow", {{gem, ring}, {bar}, {ring, gem, bar}}},
    {"cl2 of two groups", "cl2", "hero.cl2", {{gem, gem, gem}, {ring}}},
};

TEST(FrameGifs, AreTheConverterRoutesFilesWithTheSpritesOwnIndices) {
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const SpriteFolder converted;
        const RunResult by_converter = converted.convert(layout.type, layout.image, sprite_of(layout));
        ASSERT_EQ(by_converter.exit_status, 0) << by_converter.standard_error;
        const SpriteFolder folder;

        // No converter can be found: none is needed.
        const RunResult result = convert_with_options(folder, {"-i"}, layout.type, layout.image, sprite_of(layout));

        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, by_converter.standard_error);
        EXPECT_EQ(folder.dir.files(), converted.dir.files());
        for (const std::string& name : converted.dir.files()) {
            if (name.ends_with(".bat")) {
                EXPECT_EQ(folder.text(name), converted.text(name));
            }
        }
        // Each of the recording converter's GIFs holds the PPM stream of its frame.
        for (const auto& [name, recorded] : outputs_of(converted, layout.image)) {
            if (!name.ends_with(".gif")) continue;
            bool found = false;
            for (const auto& group : layout.groups)
                for (const Picture& frame : group)
                    if (!found && converted.ppm(frame) == recorded) {
                        EXPECT_EQ(folder.file(name), still_gif(frame, folder.palette)) << name;
                        found = true;
                    }
            EXPECT_TRUE(found) << name;
        }
    }
}

TEST(Animations, AreOneGifPerMergeLineAndNothingElse) {
    struct Case {
        const Layout& layout;
        std::vector<std::string> names;  // of the animations, group by group
    };
    const Case cases[] = {
        {layouts[0], {"hero.gif"}},
        {layouts[1], {"hero.gif"}},
        {layouts[2], {"hero_000.gif", "hero_001.gif", "hero_002.gif"}},
        {layouts[3], {"hero_000.gif", "hero_001.gif"}},
    };
    for (const Case& c : cases) {
        for (const Files& options : {Files{"-a"}, Files{"-i", "-a"}, Files{"--animate", "--in-process"}}) {
            SCOPED_TRACE(std::string{c.layout.name} + ", " + options[0]);
            const SpriteFolder folder;

            const RunResult result = convert_with_options(folder, options, c.layout.type, c.layout.image, sprite_of(c.layout));

            EXPECT_EQ(result.exit_status, 0);
            std::string reports;
            for (const auto& group : c.layout.groups)
                for (const Picture& frame : group)
                    reports += test_support::report_line(frame.width * frame.height, frame.width, frame.height);
            EXPECT_EQ(result.standard_error, reports);
            Files expected{"pal", c.layout.image};
            expected.insert(expected.end(), c.names.begin(), c.names.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(folder.dir.files(), expected);
            for (std::size_t g = 0; g < c.names.size(); ++g)
                EXPECT_EQ(folder.file(c.names[g]), animated_gif(c.layout.groups[g], folder.palette)) << c.names[g];
        }
    }
}

TEST(Animations, AGroupOfNoFramesGivesNoFile) {
    const SpriteFolder folder;

    const RunResult result = convert_with_options(folder, {"-a"}, "cow", "hero.cow", spritegif::cow_file({{gem, bar}, {}, {ring}}));

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(folder.dir.files(), (Files{"hero.cow", "hero_000.gif", "hero_002.gif", "pal"}));
}

// The cel file with frame k emptied: its directory entry ends where it begins ("no segs").
Bytes with_frame_emptied(Bytes sprite, std::size_t k) {
    constexpr std::size_t word = 4;
    std::copy_n(sprite.begin() + static_cast<std::ptrdiff_t>((k + 1) * word), word,
                sprite.begin() + static_cast<std::ptrdiff_t>((k + 2) * word));
    return sprite;
}

struct JobRun {
    Files options;
    const char* type;
    const char* image;
    Bytes sprite;
    // Run before spritegif, in the folder: puts something in a GIF's place.
    void (*prepare)(const SpriteFolder&);
};

// The same run at -j 1 and at more threads: the same status, the same standard error, the
// same files with the same bytes. Gives the run at -j 1.
RunResult expect_same_at_every_job_count(const JobRun& run) {
    const SpriteFolder one_thread;
    if (run.prepare != nullptr) run.prepare(one_thread);
    Files options = run.options;
    options.insert(options.end(), {"-j", "1"});
    const RunResult expected = convert_with_options(one_thread, options, run.type, run.image, run.sprite);
    for (const char* jobs : {"2", "4", "0"}) {
        SCOPED_TRACE(std::string{"-j "} + jobs);
        const SpriteFolder folder;
        if (run.prepare != nullptr) run.prepare(folder);
        options = run.options;
        options.insert(options.end(), {"-j", jobs});

        const RunResult result = convert_with_options(folder, options, run.type, run.image, run.sprite);

        EXPECT_EQ(result.exit_status, expected.exit_status);
        EXPECT_EQ(result.standard_error, expected.standard_error);
        EXPECT_EQ(outputs_of(folder, run.image), outputs_of(one_thread, run.image));
    }
    return expected;
}

std::vector<Picture> many_frames() {
    std::vector<Picture> frames;
    for (int k = 0; k < 40; ++k) frames.push_back(k % 3 == 0 ? gem : k % 3 == 1 ? bar : ring);
    return frames;
}

TEST(Jobs, ChangeNothingOfWhatComesOut) {
    const std::vector<Picture> frames = many_frames();
    const Groups groups{{frames.begin(), frames.begin() + 15}, {frames.begin() + 15, frames.end()}};
    for (const char* mode : {"-i", "-a"}) {
        SCOPED_TRACE(mode);
        expect_same_at_every_job_count({{mode}, "cel", "hero.cel", spritegif::cel_file(frames), nullptr});
        expect_same_at_every_job_count({{mode}, "cow", "hero.cow", spritegif::cow_file(groups), nullptr});
        expect_same_at_every_job_count({{mode}, "cl2", "hero.cl2", spritegif::cl2_file(groups), nullptr});
    }
}

TEST(Jobs, ChangeNothingWhenAFrameFailsInTheMiddle) {
    const std::vector<Picture> frames = many_frames();
    const Groups groups{{frames.begin(), frames.begin() + 15}, {frames.begin() + 15, frames.end()}};
    // A directory where the frame's GIF (or the animation) would go: it cannot be created.
    const auto block_frame_20 = [](const SpriteFolder& folder) { fs::create_directory(folder.dir / "hero_020.gif"); };
    const auto block_group_1_frame_3 = [](const SpriteFolder& folder) {
        fs::create_directory(folder.dir / "hero_001_003.gif");
    };
    const auto block_group_1 = [](const SpriteFolder& folder) { fs::create_directory(folder.dir / "hero_001.gif"); };
    // A frame of a group wider than the group's first frame has no whole row in a cl2 file.
    Groups shrinking = groups;
    shrinking[1][4] = spritegif::draw({"....####....", "....####...."});
    shrinking[1].insert(shrinking[1].begin(), spritegif::draw({"..#2#3#2#3##2#2#2#3#3..", ".#3#2#2##2#2#3#2#2#3#..", "..#2#3#2#3#2##2#2#3#3.."}));
    const Bytes damaged = with_frame_emptied(spritegif::cel_file(frames), 25);
    const std::string in_the_way = ": " + test_support::folder_in_the_way_reason() + "\n";
    const struct {
        JobRun run;
        std::string line;  // that ends the run
    } cases[] = {
        {{{"-i"}, "cel", "hero.cel", damaged, nullptr}, "no segs\n"},
        {{{"-a"}, "cel", "hero.cel", damaged, nullptr}, "no segs\n"},
        {{{"-i"}, "cel", "hero.cel", damaged, block_frame_20}, "can't create hero_020.gif" + in_the_way},
        {{{"-i"}, "cow", "hero.cow", spritegif::cow_file(groups), block_group_1_frame_3}, "can't create hero_001_003.gif" + in_the_way},
        {{{"-a"}, "cow", "hero.cow", spritegif::cow_file(groups), block_group_1}, "can't create hero_001.gif" + in_the_way},
        {{{"-i"}, "cl2", "hero.cl2", spritegif::cl2_file(shrinking), nullptr}, "frame has no rows\n"},
        {{{"-a"}, "cl2", "hero.cl2", spritegif::cl2_file(shrinking), nullptr}, "frame has no rows\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{c.run.options[0]} + " " + c.run.type + ": " + c.line);
        const RunResult one_thread = expect_same_at_every_job_count(c.run);
        EXPECT_EQ(one_thread.exit_status, 1);
        EXPECT_TRUE(one_thread.standard_error.ends_with(c.line)) << one_thread.standard_error;
    }
}

// Frames that no GIF holds, and GIFs that cannot be made: each ends the conversion with its
// line; what was made before stays, the inputs stay as they were.
TEST(InProcessFailures, EndTheConversionAndKeepWhatWasMadeBefore) {
    // Transparent at both ends of every row, so that the width is inferred whole.
    const auto wide = [](int width) {
        return spritegif::draw({"." + std::string(static_cast<std::size_t>(width - 3), '#') + "..",
                                "." + std::string(static_cast<std::size_t>(width - 3), '2') + ".."});
    };
    const Picture too_wide = wide(70000);
    const Picture widest = wide(65535);
    // A CL2 group's width is its first frame's, inferred from where its drawn pixels line up.
    const Picture wide_first = spritegif::draw({"..#2#3#2#3##2#2#2#3#3..", ".#3#2#2##2#2#3#2#2#3#..", "..#2#3#2#3#2##2#2#3#3.."});
    const Picture narrow_later = spritegif::draw({".##.", ".##."});
    // With too_wide, a canvas past what an APNG is made on: 70000 x 4000 is over 2^28 pixels.
    const Picture too_tall = spritegif::draw(std::vector<std::string_view>(4000, ".##."));
#ifdef _WIN32
    const std::string quoted_name = "\"my hero.gif\"";
#else
    const std::string quoted_name = "'my hero.gif'";
#endif
    struct Case {
        const char* name;
        Files options;
        const char* type;
        const char* image;
        Bytes sprite;
        void (*prepare)(const SpriteFolder&);
        std::string messages;
        Files files;  // besides pal
    };
    const std::string gem_report = test_support::report_line(63, 9, 7);
    const Case cases[] = {
        {"a frame wider than 65535", {"-i"}, "cel", "hero.cel", spritegif::cel_file({gem, too_wide, gem}), nullptr,
         gem_report + test_support::report_line(140000, 70000, 2) + "frame too big for GIF\n", {"hero.cel", "hero_000.gif"}},
        {"an animation's frame wider than 65535", {"-a"}, "cow", "hero.cow", spritegif::cow_file({{gem}, {gem, too_wide}}),
         nullptr, gem_report + gem_report + test_support::report_line(140000, 70000, 2) + "frame too big for GIF\n",
         {"hero.cow", "hero_000.gif"}},
        {"a frame 65535 wide", {"-i"}, "cel", "hero.cel", spritegif::cel_file({widest}), nullptr,
         test_support::report_line(131070, 65535, 2), {"hero.cel", "hero.gif"}},
        {"a frame of no whole row", {"-i"}, "cl2", "hero.cl2", spritegif::cl2_file({{gem}, {wide_first, narrow_later}}),
         nullptr, gem_report + test_support::report_line(69, 23, 3) + test_support::report_line(8, 23, 0) + "frame has no rows\n",
         {"hero.bat", "hero.cl2", "hero_000_000.gif", "hero_001_000.gif"}},
        {"a PNG takes a frame wider than 65535", {"-f", "png"}, "cel", "hero.cel", spritegif::cel_file({gem, too_wide}),
         nullptr, gem_report + test_support::report_line(140000, 70000, 2),
         {"hero.cel", "hero_000.png", "hero_001.png"}},
        {"a PNG frame of no whole row", {"-f", "png"}, "cl2", "hero.cl2",
         spritegif::cl2_file({{gem}, {wide_first, narrow_later}}), nullptr,
         gem_report + test_support::report_line(69, 23, 3) + test_support::report_line(8, 23, 0) + "frame has no rows\n",
         {"hero.cl2", "hero_000_000.png", "hero_001_000.png"}},
        {"an APNG canvas too large", {"-a", "-f", "png"}, "cow", "hero.cow",
         spritegif::cow_file({{gem}, {too_wide, too_tall, gem}}), nullptr,
         gem_report + test_support::report_line(140000, 70000, 2) + test_support::report_line(16000, 4, 4000) +
             "animation canvas 70000 x 4000 is too large for PNG\n",
         {"hero.cow", "hero_000.png"}},
        {"a GIF named as the palette", {"-a"}, "cel", "hero.cel", spritegif::cel_file({gem}),
         [](const SpriteFolder& folder) { fs::create_hard_link(folder.dir / "pal", folder.dir / "hero.gif"); },
         gem_report + "can't create hero.gif: it is an input of the run\n", {"hero.cel", "hero.gif"}},
        {"a GIF named as the image", {"-i"}, "cel", "hero.cel", spritegif::cel_file({gem, bar, gem}),
         [](const SpriteFolder& folder) { fs::create_hard_link(folder.dir / "hero.cel", folder.dir / "hero_001.gif"); },
         gem_report + test_support::report_line(24, 8, 3) + "can't create hero_001.gif: it is an input of the run\n",
         {"hero.cel", "hero_000.gif", "hero_001.gif"}},
        {"a GIF that cannot be created, its name quoted", {"-i"}, "cel", "my hero.cel", spritegif::cel_file({gem}),
         [](const SpriteFolder& folder) { fs::create_directory(folder.dir / "my hero.gif"); },
         gem_report + "can't create " + quoted_name + ": " + test_support::folder_in_the_way_reason() + "\n",
         {"my hero.cel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteFolder folder;
        test_support::write_file(folder.dir / "pal", folder.palette);
        test_support::write_file(folder.dir / c.image, c.sprite);
        if (c.prepare != nullptr) c.prepare(folder);

        const RunResult result = convert_with_options(folder, c.options, c.type, c.image, c.sprite);

        // A frame a GIF holds is no failure.
        EXPECT_EQ(result.exit_status, c.messages.ends_with("height = 2\n") ? 0 : 1);
        EXPECT_EQ(result.standard_error, c.messages);
        Files expected = c.files;
        expected.push_back("pal");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.dir.files(), expected);
        // The inputs are untouched, whatever name led to them.
        EXPECT_EQ(folder.file("pal"), folder.palette);
        EXPECT_EQ(folder.file(c.image), c.sprite);
    }
}

}  // namespace

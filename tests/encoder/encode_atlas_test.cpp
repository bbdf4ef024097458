// The way back through the built programs: a file spritegif-encode wrote, made into a sheet by
// spritegif -s and encoded back from its atlas, is the same file for every layout, trimmed or
// not; pixels changed inside a sheet's frames come back as exactly those changes; a wrong atlas
// gives one line and writes nothing; an APNG is refused; and animations of frames of mixed sizes,
// placed at the top or standing on the bottom edge, come back at the frames' own sizes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/sprite_writer.hpp"
#include "drawn_picture.hpp"
#include "formats/png_file.hpp"
#include "support/encoder_images.hpp"
#include "support/sprite_folder.hpp"
#include "support/run_spritegif.hpp"

namespace {

using spritegif::Picture;
using test_support::Bytes;
using test_support::ScratchDirectory;
using Json = nlohmann::json;
using Groups = std::vector<std::vector<Picture>>;

const Bytes palette = spritegif::distinct_palette();

const Picture gem = spritegif::gem_picture();
const Picture bar = spritegif::draw({"#..####..#", "..#....#..", "#..####..#"});
const Picture tall = spritegif::draw({"#..#", ".##.", ".22.", "#..#", ".33.", "#..#"}, "#23");
const Picture speck = spritegif::draw({"#....", ".....", "....#"});

struct Folder {
    Folder() { test_support::write_file(dir / "pal", palette); }

    test_support::RunResult spritegif(std::vector<std::string> arguments) const {
        return test_support::run_spritegif(arguments, dir.path(), test_support::Converter::none);
    }
    test_support::RunResult encode(std::vector<std::string> arguments) const {
        return test_support::run_spritegif_encode(arguments, dir.path());
    }
    Bytes file(const std::string& name) const { return test_support::read_file(dir / name); }

    ScratchDirectory dir;
};

struct Sprite {
    const char* type;
    Bytes bytes;
};

// Files of every layout as the sprite writer (spritegif-encode's) makes them, with a group of
// no frames among the groups.
std::vector<Sprite> sprites() {
    const Picture wide_gem = spritegif::draw({"..#..#..#..", ".###.#.###.", "..#..#..#.."});
    return {{"cel", spritegif::cel_file({gem, bar, speck, tall})},
            {"cow", spritegif::cow_file({{gem, bar}, {}, {tall}, {speck, gem}})},
            {"cl2", spritegif::cl2_file({{wide_gem, wide_gem}, {}, {gem}})}};
}

TEST(EncodeAtlas, SheetRoundTripsGiveTheSameBytes) {
    for (const Sprite& sprite : sprites()) {
        for (const bool trim : {false, true}) {
            SCOPED_TRACE(std::string{sprite.type} + (trim ? " trimmed" : ""));
            const Folder folder;
            const std::string image = std::string{"hero."} + sprite.type;
            test_support::write_file(folder.dir / image, sprite.bytes);
            std::vector<std::string> arguments{"-s", "-q"};
            if (trim) arguments.push_back("--trim");
            arguments.insert(arguments.end(), {"-o", folder.dir.path().string(), sprite.type, "pal", image});
            const auto sheet = folder.spritegif(arguments);
            ASSERT_EQ(sheet.exit_status, 0) << sheet.standard_error;
            // The atlas is named from another folder: the sheet is found beside it.
            std::filesystem::create_directory(folder.dir / "back");
            const auto back = test_support::run_spritegif_encode({sprite.type, "../pal", "hero.again", "../hero.json"},
                                                                 folder.dir / "back");
            ASSERT_EQ(back.exit_status, 0) << back.standard_error;
            EXPECT_EQ(back.standard_error, "");
            EXPECT_EQ(test_support::read_file(folder.dir / "back" / "hero.again"), sprite.bytes);
        }
    }
}

TEST(EncodeAtlas, AnEditedSheetGivesExactlyItsChanges) {
    const Folder folder;
    test_support::write_file(folder.dir / "hero.cow", spritegif::cow_file({{gem, bar}, {tall}}));
    ASSERT_EQ(folder.spritegif({"-s", "-q", "cow", "pal", "hero.cow"}).exit_status, 0);
    const Json atlas = Json::parse(test_support::read_text(folder.dir / "hero.json"));
    const int width = atlas["meta"]["size"]["w"], height = atlas["meta"]["size"]["h"];
    // The edited sheet: a pixel of each frame changed, one made transparent, as an editor saves it.
    Groups edited{{gem, bar}, {tall}};
    Picture sheet = spritegif::transparent_picture(width, height);
    std::size_t k = 0;
    for (std::vector<Picture>& group : edited)
        for (Picture& frame : group) {
            frame.pixels[1] = static_cast<std::uint8_t>(200 + k);
            frame.pixels.back() = 0;
            const Json& rect = atlas["frames"][k++]["frame"];
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x)
                    sheet.pixels[static_cast<std::size_t>((int{rect["y"]} + y) * width + int{rect["x"]} + x)] =
                        frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
        }
    Bytes png;
    spritegif::PngCompressor compressor;
    spritegif::append_still_png(png, std::span<const std::uint8_t, spritegif::palette_size>{palette.data(), palette.size()},
                                test_support::raster_of(sheet), width, height, compressor);
    test_support::write_file(folder.dir / "hero.png", png);
    const auto back = folder.encode({"cow", "pal", "edited.cow", "hero.json"});
    ASSERT_EQ(back.exit_status, 0) << back.standard_error;
    EXPECT_EQ(folder.file("edited.cow"), spritegif::cow_file(edited));
}

// A sheet of gem and bar, and its atlas as -s writes it, for the cases to spoil.
struct AtlasCase {
    const char* name;
    void (*spoil)(Json& atlas);
    const char* says;  // a part of the line
};

TEST(EncodeAtlas, AWrongAtlasGivesOneLineAndWritesNothing) {
    const AtlasCase cases[] = {
        {"a missing field", [](Json& a) { a["frames"][1].erase("frame"); }, "frames[1].frame"},
        {"a rectangle outside the sheet", [](Json& a) { a["frames"][0]["frame"]["x"] = 1000; }, "frames[0].frame"},
        {"a tag past the frames", [](Json& a) { a["meta"]["frameTags"][0]["to"] = 9; }, "frameTags"},
        {"a frame larger than a sprite frame",
         [](Json& a) {
             a["frames"][0]["trimmed"] = true;
             a["frames"][0]["sourceSize"] = {{"w", 2048}, {"h", 2048}};
         },
         "frames[0]: a frame of 2048x2048"},
    };
    const Folder folder;
    test_support::write_file(folder.dir / "hero.cel", spritegif::cel_file({gem, bar}));
    ASSERT_EQ(folder.spritegif({"-s", "-q", "cel", "pal", "hero.cel"}).exit_status, 0);
    const Json atlas = Json::parse(test_support::read_text(folder.dir / "hero.json"));
    const auto expect_refused = [&](const std::string& text, const std::string& says) {
        test_support::write_file(folder.dir / "bad.json", Bytes(text.begin(), text.end()));
        const auto result = folder.encode({"cel", "pal", "out.cel", "bad.json"});
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_TRUE(result.standard_error.starts_with("bad atlas bad.json: ")) << result.standard_error;
        EXPECT_NE(result.standard_error.find(says), std::string::npos) << result.standard_error;
        EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1);
        EXPECT_FALSE(std::filesystem::exists(folder.dir / "out.cel"));
    };
    {
        SCOPED_TRACE("not JSON");
        expect_refused("{ \"frames\": [", "");
    }
    for (const AtlasCase& c : cases) {
        SCOPED_TRACE(c.name);
        Json spoilt = atlas;
        c.spoil(spoilt);
        expect_refused(spoilt.dump(), c.says);
    }
    // An atlas stands alone.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"cel", "pal", "out.cel", "hero.json", "hero.png"},
          std::vector<std::string>{"cow", "pal", "out.cow", "hero.json", "-g", "hero.png"}}) {
        const auto result = folder.encode(arguments);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_TRUE(result.standard_error.starts_with("usage: ")) << result.standard_error;
    }
}

TEST(EncodeAtlas, AnApngIsRefusedWithTheWaysBack) {
    const Folder folder;
    spritegif::PngAnimation animation(std::span<const std::uint8_t, spritegif::palette_size>{palette.data(), palette.size()}, {});
    spritegif::PngCompressor compressor;
    for (const Picture& frame : {gem, bar}) {
        Bytes data;
        compressor.compress(test_support::raster_of(frame), frame.width, frame.height, data);
        animation.add_frame(std::move(data), frame.width, frame.height);
    }
    test_support::write_file(folder.dir / "walk.png", animation.finish());
    const auto result = folder.encode({"cel", "pal", "out.cel", "walk.png"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.standard_error.starts_with("can't read image walk.png: an animated PNG")) << result.standard_error;
    EXPECT_NE(result.standard_error.find("spritegif -s"), std::string::npos);
    EXPECT_NE(result.standard_error.find("-i -f png"), std::string::npos);
    EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.dir / "out.cel"));
}

// An animation of the frames as a GIF of their own, each frame disposed to the background and
// placed at the canvas's left edge, at its top or on its bottom edge.
Bytes animation_of(const std::vector<Picture>& frames, bool on_bottom) {
    int width = 0, height = 0;
    for (const Picture& frame : frames) width = std::max(width, frame.width), height = std::max(height, frame.height);
    std::vector<test_support::GifFrame> gif_frames;
    for (const Picture& frame : frames)
        gif_frames.push_back({0, on_bottom ? height - frame.height : 0, frame.width, frame.height, frame.pixels, 0, 2, {}});
    return test_support::gif_file(width, height, palette, gif_frames);
}

TEST(EncodeAtlas, AnimationsOfMixedSizesComeBackAtTheirSizes) {
    const std::vector<Picture> frames{gem, bar, tall, speck};
    const Bytes sprite = spritegif::cel_file(frames);
    for (const bool on_bottom : {false, true}) {
        SCOPED_TRACE(on_bottom ? "on the bottom edge" : "at the top");
        const Folder folder;
        test_support::write_file(folder.dir / "walk.gif", animation_of(frames, on_bottom));
        const auto back = folder.encode({"cel", "pal", "walk.cel", "walk.gif"});
        ASSERT_EQ(back.exit_status, 0) << back.standard_error;
        EXPECT_EQ(folder.file("walk.cel"), sprite);
    }
    // Through spritegif -a's own animation.
    const Folder folder;
    test_support::write_file(folder.dir / "walk.cel", sprite);
    ASSERT_EQ(folder.spritegif({"-a", "-q", "cel", "pal", "walk.cel"}).exit_status, 0);
    const auto back = folder.encode({"cel", "pal", "again.cel", "walk.gif"});
    ASSERT_EQ(back.exit_status, 0) << back.standard_error;
    EXPECT_EQ(folder.file("again.cel"), sprite);
    // Frames neither all on the bottom edge nor all at the top come back on the whole canvas.
    std::vector<test_support::GifFrame> scattered{{0, 0, gem.width, gem.height, gem.pixels, 0, 2, {}},
                                                  {0, 1, bar.width, bar.height, bar.pixels, 0, 2, {}}};
    test_support::write_file(folder.dir / "scattered.gif", test_support::gif_file(10, 7, palette, scattered));
    const auto padded = folder.encode({"cel", "pal", "scattered.cel", "scattered.gif"});
    ASSERT_EQ(padded.exit_status, 0) << padded.standard_error;
    Picture gem_padded = spritegif::transparent_picture(10, 7);
    Picture bar_padded = spritegif::transparent_picture(10, 7);
    for (int y = 0; y < gem.height; ++y)
        std::copy_n(&gem.pixels[static_cast<std::size_t>(y * gem.width)], gem.width, &gem_padded.pixels[static_cast<std::size_t>(y * 10)]);
    for (int y = 0; y < bar.height; ++y)
        std::copy_n(&bar.pixels[static_cast<std::size_t>(y * bar.width)], bar.width, &bar_padded.pixels[static_cast<std::size_t>((y + 1) * 10)]);
    EXPECT_EQ(folder.file("scattered.cel"), spritegif::cel_file({gem_padded, bar_padded}));
}

}  // namespace

// spritegif-encode's palette and output rules through the built program: one palette file of
// any kind for the way there and back, its warnings and failures, and --no-clobber.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/sprite_writer.hpp"
#include "drawn_picture.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

namespace fs = std::filesystem;
using spritegif::Picture;
using test_support::Bytes;
using test_support::ScratchDirectory;

const Bytes palette = spritegif::distinct_palette();
const Picture gem = spritegif::gem_picture();

Bytes text(const std::string& characters) { return {characters.begin(), characters.end()}; }

std::string colour_lines(const Bytes& colours, const std::string& line_end) {
    std::string lines;
    for (std::size_t k = 0; k < colours.size(); k += 3)
        lines += std::to_string(colours[k]) + ' ' + std::to_string(colours[k + 1]) + ' ' + std::to_string(colours[k + 2]) +
                 line_end;
    return lines;
}

// A round trip with one palette file of each kind: the GIFs that spritegif -i writes with it
// carry its colours, by which the encoder reads them back into the very same file.
TEST(EncodePalettes, OnePaletteFileOfAnyKindGoesThereAndBack) {
    const Picture ring = spritegif::draw({".#####.", "#.....#", "#.###.#", "#.....#", ".#####."}, "#");
    const Bytes cow = spritegif::cow_file({{gem, gem}, {ring}});
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Case> cases{
        {"game.pal", palette},
        {"game.jasc", text("JASC-PAL\r\n0100\r\n256\r\n" + colour_lines(palette, "\r\n"))},
        {"game.gpl", text("GIMP Palette\nName: distinct\n#\n" + colour_lines(palette, "\tname\n"))},
        {"game.act", test_support::joined({palette, {0x01, 0x00, 0xFF, 0xFF}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory dir;
        test_support::write_file(dir / c.name, c.bytes);
        test_support::write_file(dir / "hero.cow", cow);
        ASSERT_EQ(test_support::run_spritegif({"-i", "-q", "cow", c.name, "hero.cow"}, dir.path()).exit_status, 0);

        const auto result = test_support::run_spritegif_encode(
            {"cow", c.name, "back.cow", "hero_000_000.gif", "hero_000_001.gif", "-g", "hero_001_000.gif"}, dir.path());

        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, "");
        EXPECT_EQ(test_support::read_file(dir / "back.cow"), cow);
    }
}

// The colours of a GIF of the whole palette are found in a short one as long as it has them.
TEST(EncodePalettes, ARawPaletteOfAnotherSizeWarnsAndADamagedTextOneWritesNothing) {
    struct Case {
        const char* name;
        Bytes bytes;
        int status;
        std::string messages;
    };
    const std::vector<Case> cases{
        {"short.pal", Bytes(palette.begin(), palette.begin() + 412), 0,
         "short.pal: 412 bytes, not 768: the missing colours are black\n"},
        {"bad.gpl", text("GIMP Palette\nName: x\n1 2 3\n4 5 6 7\n8 9\n"), 1,
         "bad palette bad.gpl: line 5: red, green and blue of 0 to 255 wanted\n"},
    };
    const Bytes cel = spritegif::cel_file({gem});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory dir;
        test_support::write_file(dir / "game.pal", palette);
        test_support::write_file(dir / c.name, c.bytes);
        test_support::write_file(dir / "hero.cel", cel);
        ASSERT_EQ(test_support::run_spritegif({"-i", "-q", "cel", "game.pal", "hero.cel"}, dir.path()).exit_status, 0);

        const auto result = test_support::run_spritegif_encode({"cel", c.name, "back.cel", "hero.gif"}, dir.path());

        EXPECT_EQ(result.exit_status, c.status);
        EXPECT_EQ(result.standard_error, c.messages);
        EXPECT_EQ(fs::exists(dir / "back.cel"), c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(test_support::read_file(dir / "back.cel"), cel);
        }
    }
}

// --no-clobber: an output that is there, a link that leads nowhere too, stays as it is, with one
// line; a new name is written as without it.
TEST(EncodeNoClobber, KeepsAnOutputThatIsThereAndWritesANewOne) {
    const ScratchDirectory dir;
    const Bytes cel = spritegif::cel_file({gem});
    test_support::write_file(dir / "game.pal", palette);
    test_support::write_file(dir / "hero.cel", cel);
    ASSERT_EQ(test_support::run_spritegif({"-i", "-q", "cel", "game.pal", "hero.cel"}, dir.path()).exit_status, 0);
    test_support::write_file(dir / "old.cel", text("old\n"));
    std::vector<std::string> outputs{"old.cel"};
#ifndef _WIN32
    fs::create_symlink("nowhere.cel", dir / "link.cel");
    outputs.push_back("link.cel");
#endif
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        const auto kept = test_support::run_spritegif_encode({"--no-clobber", "cel", "game.pal", output, "hero.gif"}, dir.path());
        EXPECT_EQ(kept.exit_status, 1);
        EXPECT_EQ(kept.standard_error, "the output " + output + " is there already; --no-clobber keeps it\n");
    }
    EXPECT_EQ(test_support::read_file(dir / "old.cel"), text("old\n"));
    EXPECT_FALSE(fs::exists(dir / "nowhere.cel"));

    const auto written = test_support::run_spritegif_encode({"cel", "game.pal", "new.cel", "hero.gif", "--no-clobber"}, dir.path());
    EXPECT_EQ(written.exit_status, 0);
    EXPECT_EQ(test_support::read_file(dir / "new.cel"), cel);
    const auto replaced = test_support::run_spritegif_encode({"cel", "game.pal", "old.cel", "hero.gif"}, dir.path());
    EXPECT_EQ(replaced.exit_status, 0);
    EXPECT_EQ(test_support::read_file(dir / "old.cel"), cel);
}

}  // namespace

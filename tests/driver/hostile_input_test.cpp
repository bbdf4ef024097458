// What a careless or hostile user can hand the program: special files as the image, paths whose
// outputs would land elsewhere or on the inputs, names that no batch quoting makes safe, and
// closed standard descriptors.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "encoder/sprite_encoder.hpp"
#include "support/run_spritegif.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDirectory;
using Files = std::vector<std::string>;

// Rows begin and end transparent, so CEL breaks give the width 9, and only at 9 does the shape
// line up in columns for the CL2 overlap.
const sprite_encoder::Picture gem = sprite_encoder::draw({
    "...###...",
    "..#ooo#..",
    ".#ooooo#.",
    "#ooo+ooo#",
    ".#ooooo#.",
    "..#ooo#..",
    "...###...",
}, "#o+");
const std::string gem_report = "length = 63, width = 9, height = 7\n";

Bytes two_gem_cel() { return sprite_encoder::cel_file({gem, gem}); }
Bytes two_group_cow() { return sprite_encoder::cow_file({{gem, gem}, {gem}}); }
Bytes two_group_cl2() { return sprite_encoder::cl2_file({{gem, gem}, {gem}}); }

Files sorted(Files files) {
    std::sort(files.begin(), files.end());
    return files;
}

TEST(BaseName, TheCutNeverReachesPastTheLastSlash) {
    struct Case {
        const char* image;
        const char* base;
    };
    const Case cases[] = {
        {"sub/ab", "sub/"},
        {"sprites/x.c", "sprites/"},
        {"a/bcd", "a/"},
        {"a/b/c", "a/b/"},
        {"a/bcdef", "a/b"},  // a last component of four or more characters loses four
        {"gfx/hero.cel", "gfx/hero"},
        {"hero", ""},
        {"sprite", "sp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const ScratchDirectory dir;
        test_support::write_file(dir / "pal", sprite_encoder::distinct_palette());
        fs::create_directories((dir / c.image).parent_path());
        test_support::write_file(dir / c.image, two_gem_cel());

        const auto result = test_support::run_spritegif({"cel", "pal", c.image}, dir.path());

        const std::string base = c.base;
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, gem_report + gem_report);
        EXPECT_EQ(dir.files(), sorted({"pal", c.image, base + "_000.gif", base + "_001.gif", base + ".bat"}));
        EXPECT_TRUE(test_support::read_text(dir / (base + ".bat"))
                        .starts_with("gifmerge -0,0,0 -20 -l0 " + base + "_000.gif " + base + "_001.gif > " + base +
                                     ".gif\r\n"));
    }
}

TEST(ScriptNames, WildcardsAndALeadingDashAreRefusedBeforeAnyFrame) {
    struct Case {
        const char* type;
        const char* image;
    };
    const Case cases[] = {
        {"cow", "*.cow"},       // del *_000.gif would delete every such file
        {"cow", "he?o.cow"},
        {"cl2", "gfx*/hero.cl2"},
        {"cow", "-hero.cow"},   // gifmerge would read -hero_000_000.gif as an option
        {"cl2", "-.cl2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const ScratchDirectory dir;
        test_support::write_file(dir / "pal", sprite_encoder::distinct_palette());
        fs::create_directories((dir / c.image).parent_path());
        test_support::write_file(dir / c.image, std::string_view{c.type} == "cow" ? two_group_cow() : two_group_cl2());

        const auto result = test_support::run_spritegif({c.type, "pal", c.image}, dir.path());

        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, "can't quote name for batch\n");
        EXPECT_EQ(dir.files(), sorted({"pal", c.image}));
    }
}

TEST(ScriptNames, ADashInsideTheNameOrStartingALaterComponentStays) {
    for (const char* image : {"my-hero.cow", "sub/-hero.cow", "hero-.cow"}) {
        SCOPED_TRACE(image);
        const ScratchDirectory dir;
        test_support::write_file(dir / "pal", sprite_encoder::distinct_palette());
        fs::create_directories((dir / image).parent_path());
        test_support::write_file(dir / image, two_group_cow());

        const auto result = test_support::run_spritegif({"cow", "pal", image}, dir.path());

        const std::string base = std::string{image}.substr(0, std::string_view{image}.size() - 4);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(test_support::read_text(dir / (base + ".bat"))
                        .starts_with("gifmerge -0,0,0 -20 -l0 " + base + "_000_000.gif " + base + "_000_001.gif > " +
                                     base + "_000.gif\r\n"));
    }
}

}  // namespace

// What a hostile environment does to the outputs: a full disk, a file-size limit.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "encoder/sprite_encoder.hpp"
#include "support/process_control.hpp"
#include "support/run_spritegif.hpp"

namespace {

namespace fs = std::filesystem;
using sprite_encoder::Picture;
using test_support::Bytes;
using test_support::ScratchDirectory;
using Files = std::vector<std::string>;

// Rows begin and end transparent: CEL breaks give the width 9, the CL2 overlap too.
const Picture gem = sprite_encoder::draw({
    "...###...",
    "..#ooo#..",
    ".#ooooo#.",
    "#ooo+ooo#",
    ".#ooooo#.",
    "..#ooo#..",
    "...###...",
}, "#o+");
const std::string gem_report = "length = 63, width = 9, height = 7\n";

TEST(ScriptWrites, AFullDiskEndsTheRunWithItsOwnMessage) {
    struct Case {
        const char* type;
        const char* image;
        Bytes sprite;
        std::string reports;
    };
    const Case cases[] = {
        {"cel", "hero.cel", sprite_encoder::cel_file({gem, gem}), gem_report + gem_report},
        {"cow", "hero.cow", sprite_encoder::cow_file({{gem, gem}, {gem}}), gem_report + gem_report},
        {"cl2", "hero.cl2", sprite_encoder::cl2_file({{gem}, {gem}}), gem_report},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const ScratchDirectory dir;
        test_support::write_file(dir / "pal", sprite_encoder::distinct_palette());
        test_support::write_file(dir / c.image, c.sprite);
        fs::create_symlink("/dev/full", dir / "hero.bat");

        const auto result = test_support::run_spritegif({c.type, "pal", c.image}, dir.path());

        EXPECT_EQ(result.exit_status, 1);
        // The first animation's lines fail to reach the disk; nothing is converted after that.
        EXPECT_EQ(result.standard_error, c.reports + "can't write batch\n");
    }
}

TEST(ScriptWrites, AFileSizeLimitIsAWriteErrorNotADeath) {
    // The limit of 8 blocks (4,096 bytes, or 8,192 where a block is 1,024) holds the 3,600 bytes
    // of report lines, which go into a file too, but not the 11,900 bytes of the script's lines
    // for a group of 100 frames with a long name. The GIFs stay empty.
    const test_support::ConverterDirectory converter("#!/bin/sh\nexec cat >/dev/null\n");
    const std::string stem = "a_sprite_whose_name_makes_long_lines_abc";
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", sprite_encoder::distinct_palette());
    test_support::write_file(dir / (stem + ".cow"), sprite_encoder::cow_file({std::vector<Picture>(100, gem)}));

    const auto result = test_support::run_spritegif_through_shell(
        "ulimit -f 8; exec \"$0\" \"$@\"", {"cow", "pal", stem + ".cow"}, dir.path(), converter);

    ASSERT_TRUE(WIFEXITED(result.wait_status)) << "ended by signal " << WTERMSIG(result.wait_status);
    EXPECT_EQ(WEXITSTATUS(result.wait_status), 1);
    EXPECT_TRUE(result.standard_error.ends_with(gem_report + "can't write batch\n"));
    EXPECT_LE(fs::file_size(dir / (stem + ".bat")), 8192u);
}

}  // namespace

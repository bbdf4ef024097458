/*
 * Checks the file names an output plan gives for each layout and mode, and which of those names
 * count as written after a walk that may have stopped early. The first test asks single plans for
 * frame, animation, script and merge names. The second feeds shapes, meaning frames decoded per
 * group and whether the group ended, and compares the whole list of names in order.
 */
#include "output/output_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using spritegif::Layout;
using spritegif::OutputMode;
using spritegif::OutputPlan;
using spritegif::OutputShape;
using Names = std::vector<std::string>;

// Files are created under the path stem; the script lists them from the listed one.
TEST(OutputPlan, NamesTheFilesAndTheMergeLines) {
    // The first string is the path stem for created files, the second the stem listed in the
    // script, so a merge line says hero_000.gif without the folder.
    const OutputPlan cel{{"out/hero", "hero"}, Layout::cel, OutputMode::frame_files};
    // The arguments are group, frame count and frame. A cel's lone frame takes the bare stem; from
    // two frames on they are numbered.
    EXPECT_EQ(cel.frame_file(0, 1, 0), "out/hero.gif");
    EXPECT_EQ(cel.frame_file(0, 2, 1), "out/hero_001.gif");
    EXPECT_EQ(cel.script_file(), "out/hero.bat");
    EXPECT_FALSE(cel.script_before_frames());
    EXPECT_FALSE(cel.merges(1));
    EXPECT_TRUE(cel.merges(2));
    const spritegif::MergeLine cel_line = cel.merge_line(0, 2);
    EXPECT_EQ(cel_line.frame_files, (Names{"hero_000.gif", "hero_001.gif"}));
    EXPECT_EQ(cel_line.animation_file, "hero.gif");

    const OutputPlan cow{{"out/hero", "hero"}, Layout::cow, OutputMode::frame_files};
    EXPECT_EQ(cow.frame_file(3, 1, 0), "out/hero_003_000.gif");
    EXPECT_TRUE(cow.script_before_frames());
    EXPECT_TRUE(cow.merges(0));
    // Numbers are padded to three digits but not cut, so group 1000 keeps all four.
    EXPECT_EQ(cow.merge_line(1000, 0).animation_file, "hero_1000.gif");

    const OutputPlan animations{{"out/hero", "hero"}, Layout::cl2, OutputMode::animations};
    EXPECT_EQ(animations.animation_file(2), "out/hero_002.gif");
    EXPECT_FALSE(animations.writes_script());

    // Another format's files take its extension; the script still merges GIFs.
    const OutputPlan other{{"out/hero", "hero"}, Layout::cow, OutputMode::frame_files, ".png"};
    EXPECT_EQ(other.frame_file(1, 2, 0), "out/hero_001_000.png");
    EXPECT_EQ(other.animation_file(1), "out/hero_001.png");
    EXPECT_EQ(other.merge_line(1, 1).animation_file, "hero_001.gif");
}

// What a walk reaches names what is written: frames decoded, and a group's animation (or merge
// output) only once the group ended.
TEST(OutputPlan, NamesWrittenFollowWhatTheWalkReached) {
    struct Case {
        const char* name;
        Layout layout;
        OutputMode mode;
        OutputShape shape;
        Names written;
    };
    // An ended group without frames differs by mode: with frame files its merge output h_000.gif
    // is listed, while with animations it adds no name.
    const Case cases[] = {
        {"cel of one frame", Layout::cel, OutputMode::frame_files, {Layout::cel, 1, {{1, true}}}, {"h.bat", "h.gif"}},
        {"cel of three, failed at the third", Layout::cel, OutputMode::frame_files, {Layout::cel, 3, {{2, false}}},
         {"h.bat", "h_000.gif", "h_001.gif"}},
        {"cel of two", Layout::cel, OutputMode::frame_files, {Layout::cel, 2, {{2, true}}},
         {"h.bat", "h_000.gif", "h_001.gif", "h.gif"}},
        {"cel of two, animated", Layout::cel, OutputMode::animations, {Layout::cel, 2, {{2, true}}}, {"h.gif"}},
        {"cel of two failed, animated", Layout::cel, OutputMode::animations, {Layout::cel, 2, {{1, false}}}, {}},
        {"cow with an empty group", Layout::cow, OutputMode::frame_files, {Layout::cow, 0, {{0, true}, {1, true}}},
         {"h.bat", "h_000.gif", "h_001_000.gif", "h_001.gif"}},
        {"cow with an empty group, animated", Layout::cow, OutputMode::animations,
         {Layout::cow, 0, {{0, true}, {1, true}}}, {"h_001.gif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order counts too: the script's name is expected first even for a cel, whose script
        // does not come before its frames.
        EXPECT_EQ(OutputPlan({"h", "h"}, c.layout, c.mode).names_written(c.shape), c.written);
    }
}

}  // namespace

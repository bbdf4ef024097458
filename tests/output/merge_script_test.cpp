/*
 * Checks the batch script that the merge script writer leaves on disk, byte for byte, and the
 * message that ends a run when no script can be made. A plan carries two stems: one decides where
 * the script file goes, the other how its lines name the GIFs, so a test can vary the listed names
 * while reading one fixed file. The usual path is plan, script object, merge line, close, then
 * reading the file back. Failures are caught as exceptions and compared as their plain one-line
 * text.
 */
#include "output/merge_script.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/failure_lines.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDirectory;

using spritegif::Layout;
using spritegif::OutputMode;
using spritegif::OutputPlan;

const spritegif::InputFiles no_inputs;

// The plan of frame files whose script is <path>.bat, its lines naming the files from listed.
OutputPlan plan_of(const std::string& path, const std::string& listed, Layout layout = Layout::cel) {
    return OutputPlan{{path, listed}, layout, OutputMode::frame_files};
}

// The line of the failure that ends the call, as the three-argument form says it.
template <typename Call>
std::string plain_failure_line(Call&& call) {
    // Only an OutputFailure is turned into text; another exception would reach the test framework.
    // A call that does not fail gives an empty string, which matches none of the expected
    // messages.
    try {
        call();
    } catch (const spritegif::OutputFailure& failure) {
        return spritegif::output_failure_line(failure, spritegif::MessageDetail::plain);
    }
    return "";
}

// The script is made as <dir>/hero.bat; its lines carry the output names as the plan lists them.
class MergeScript : public testing::Test {
protected:
    // Must stay declared before the two paths, which are initialised from it in declaration order.
    ScratchDirectory dir;
    const std::string script_stem = (dir / "hero").string();
    const fs::path script_path = dir / "hero.bat";

    // The merge line of the group, the files listed from listed_stem.
    std::string script_of(const std::string& listed_stem, std::int32_t frame_count, Layout layout = Layout::cel,
                          std::int32_t group = 0) {
        const OutputPlan plan = plan_of(script_stem, listed_stem, layout);
        spritegif::MergeScript script{plan, no_inputs};
        script.write_merge_commands(plan.merge_line(group, frame_count));
        // Closed before the file is read back, so that the comparison sees the finished script.
        script.close();
        return test_support::read_text(script_path);
    }
};

TEST_F(MergeScript, HoldsOneMergeLineThenOneDeleteLinePerFrame) {
    struct Case {
        const char* name;
        const char* listed_stem;
        Layout layout;
        std::int32_t group;
        std::int32_t frame_count;
        const char* script;
    };
    // A cel layout leaves the group out of the names, while cow and cl2 put it in: group 3 with 3
    // frames merges hero_003_000 to hero_003_002 into hero_003.gif. A count of zero or below still
    // gives the merge line, with no frames and no delete lines.
    const Case cases[] = {
        {"hero", "hero", Layout::cel, 0, 2,
         "gifmerge -0,0,0 -20 -l0 hero_000.gif hero_001.gif > hero.gif\r\n"
         "del hero_000.gif\r\n"
         "del hero_001.gif\r\n"},
        {"hero_003", "hero", Layout::cow, 3, 3,
         "gifmerge -0,0,0 -20 -l0 hero_003_000.gif hero_003_001.gif hero_003_002.gif > hero_003.gif\r\n"
         "del hero_003_000.gif\r\n"
         "del hero_003_001.gif\r\n"
         "del hero_003_002.gif\r\n"},
        {"hero_000 of no frames", "hero", Layout::cl2, 0, 0, "gifmerge -0,0,0 -20 -l0 > hero_000.gif\r\n"},
        {"hero_000 of a negative count", "hero", Layout::cow, 0, -3, "gifmerge -0,0,0 -20 -l0 > hero_000.gif\r\n"},
        {"an empty stem", "", Layout::cel, 0, 1, "gifmerge -0,0,0 -20 -l0 _000.gif > .gif\r\ndel _000.gif\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same hero.bat, so each relies on the previous script being emptied
        // on opening.
        EXPECT_EQ(script_of(c.listed_stem, c.frame_count, c.layout, c.group), c.script);
    }
}

TEST_F(MergeScript, FrameNumbersFrom1000OnHaveFourDigitsAndEveryLineEndsInCrLf) {
    // Numbers start at 0, so 1001 frames are needed to reach hero_1000.
    const std::string script = script_of("hero", 1001);

    EXPECT_NE(script.find(" hero_999.gif hero_1000.gif > hero.gif\r\ndel hero_000.gif\r\n"), std::string::npos);
    EXPECT_TRUE(script.ends_with("\r\ndel hero_999.gif\r\ndel hero_1000.gif\r\n"));
    std::size_t line_ends = 0;
    for (std::size_t k = 0; k < script.size(); ++k) {
        if (script[k] == '\n') ++line_ends;
        // Each half of a pair is checked against its neighbour, with the index guarded at both
        // ends of the text.
        if (script[k] == '\n' || script[k] == '\r') {
            const bool in_pair = script[k] == '\n' ? k > 0 && script[k - 1] == '\r'
                                                   : k + 1 < script.size() && script[k + 1] == '\n';
            ASSERT_TRUE(in_pair) << "lone line end byte at " << k;
        }
    }
    // One merge line and 1001 delete lines.
    EXPECT_EQ(line_ends, 1002u);
}

TEST_F(MergeScript, NamesWithBlanksOrBatchSyntaxAreQuotedWithPercentDoubled) {
    EXPECT_EQ(script_of("my hero", 1),
              "gifmerge -0,0,0 -20 -l0 \"my hero_000.gif\" > \"my hero.gif\"\r\n"
              "del \"my hero_000.gif\"\r\n");
    // No blank here: the percent sign alone brings the quotes. Batch files read a doubled percent
    // as a literal one.
    EXPECT_EQ(script_of("100%", 1),
              "gifmerge -0,0,0 -20 -l0 \"100%%_000.gif\" > \"100%%.gif\"\r\n"
              "del \"100%%_000.gif\"\r\n");
}

TEST_F(MergeScript, ExistingScriptIsEmptiedWhenOpened) {
    // Old content longer than the new, so leftover bytes would show in the size.
    test_support::write_file(script_path, test_support::Bytes(500, 'x'));
    spritegif::MergeScript{plan_of(script_stem, "hero"), no_inputs}.close();
    EXPECT_EQ(fs::file_size(script_path), 0u);
}

TEST_F(MergeScript, ScriptThatCannotBeCreatedFails) {
    const std::string absent = (dir / "absent" / "hero").string();
    // The parent folder does not exist, and constructing the script is enough to fail.
    EXPECT_EQ(plain_failure_line([&] { spritegif::MergeScript{plan_of(absent, absent), no_inputs}; }), "can't open batch\n");
}

// A script left unclosed by a failure is closed with its lines when it goes.
TEST_F(MergeScript, ScriptNotClosedKeepsItsLines) {
    {
        // The inner scope destroys the script before the file is read; the plan, declared first,
        // outlives it.
        const OutputPlan plan = plan_of(script_stem, "hero");
        spritegif::MergeScript script{plan, no_inputs};
        script.write_merge_commands(plan.merge_line(0, 1));
    }
    EXPECT_EQ(test_support::read_text(script_path),
              "gifmerge -0,0,0 -20 -l0 hero_000.gif > hero.gif\r\ndel hero_000.gif\r\n");
}

// A double quote cannot be escaped inside a quoted batch name, and control characters end or
// split its lines.
TEST_F(MergeScript, NameThatCannotBeQuotedIsRefusedBeforeTheScriptIsMade) {
    for (const char* name : {"say\"hi", "tab\there", "line\nend", "cr\rhere", "bell\x07", "del\x7F"}) {
        // Prints control characters as escapes, keeping the trace readable.
        SCOPED_TRACE(testing::PrintToString(name));
        const std::string stem = (dir / name).string();
        EXPECT_EQ(plain_failure_line([&] { spritegif::MergeScript{plan_of(stem, stem), no_inputs}; }),
                  "can't quote name for batch\n");
        // No file may remain, which shows the name is refused before anything is created.
        EXPECT_FALSE(fs::exists(stem + ".bat"));
    }
}

}  // namespace

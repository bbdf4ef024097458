// What only Windows can show: the converter as the Windows layer starts it, names in UTF-16, and
// the merge script run by the command interpreter itself.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "support/process.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

namespace fs = std::filesystem;
using spritegif::Picture;
using test_support::Bytes;
using test_support::Converter;
using test_support::ScratchDirectory;
using test_support::SpriteFolder;
using Names = std::vector<std::string>;

const Picture two_by_two = spritegif::draw({
    "#.",
    ".#",
});
const Picture three_by_two = spritegif::draw({
    "#.#",
    "###",
});
const std::string two_by_two_report = test_support::report_line(4, 2, 2);

std::string system_program(const char* name) {
    const char* root = std::getenv("SystemRoot");
    return std::string{root != nullptr ? root : "C:\\windows"} + "\\system32\\" + name;
}

// The converter reads exactly three arguments, as the C runtime splits its command line.
TEST(Win32Converter, GetsExactlyItsTwoArgumentsAfterItsName) {
    const SpriteFolder folder;
    test_support::write_file(folder.dir / "pal", folder.palette);
    test_support::write_file(folder.dir / "hero.cel", spritegif::cel_file({two_by_two}));

    const auto result = test_support::run_spritegif_with_converter_program(
        test_support::argument_echo_program(), {"cel", "pal", "hero.cel"}, folder.dir.path());

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, two_by_two_report);
    EXPECT_EQ(folder.text("hero.gif"), "-t\n0,0,0\n");
}

// The converter lists the file handles it holds: its input pipe, the GIF, our standard error and
// its own console or null device, but none of our input files and none of the handles that we
// hold ourselves, such as the standard output that our own runner gave us.
TEST(Win32Converter, InheritsOnlyItsInputOutputAndOurStandardError) {
    const SpriteFolder folder;
    test_support::write_file(folder.dir / "pal", folder.palette);
    test_support::write_file(folder.dir / "hero.cel", spritegif::cel_file({two_by_two}));

    const auto result = test_support::run_spritegif_with_converter_program(
        test_support::handle_lister_program(), {"cel", "pal", "hero.cel"}, folder.dir.path());
    ASSERT_EQ(result.exit_status, 0);

    constexpr char pipe_type = '3';
    int pipes = 0;
    int gifs = 0;
    std::istringstream listing{folder.text("hero.gif")};
    for (std::string line; std::getline(listing, line);) {
        SCOPED_TRACE(line);
        if (line.front() == pipe_type) ++pipes;
        if (line.ends_with("\\hero.gif")) ++gifs;
        EXPECT_FALSE(line.ends_with("\\hero.cel"));
        EXPECT_FALSE(line.ends_with("\\pal"));
        EXPECT_FALSE(line.ends_with("\\stdout"));
    }
    EXPECT_EQ(pipes, 1);
    EXPECT_EQ(gifs, 1);
}

// The converter is looked up in the directories of PATH alone, never in the current directory
// unless PATH names it; entries may stand in double quotes.
TEST(Win32Converter, IsFoundOnPathAlone) {
    const std::string converter_directory = test_support::recording_converter_directory().string();
    struct Case {
        const char* name;
        std::string path;  // "." : the folder of the conversion, which holds a ppmtogif.exe
        bool found;
    };
    const Case cases[] = {
        {"PATH without it, a copy in the current directory", system_program(""), false},
        {"an empty entry does not name the current directory", ";" + system_program(""), false},
        {"PATH names the current directory", ".", true},
        {"entry in double quotes", "\"" + converter_directory + "\"", true},
        {"entry with a trailing backslash", converter_directory + "\\", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteFolder folder;
        fs::copy_file(test_support::recording_converter_directory() / "ppmtogif.exe", folder.dir / "ppmtogif.exe");

        const auto result =
            folder.convert("cel", "hero.cel", spritegif::cel_file({two_by_two}), Converter::recording, {"PATH=" + c.path});

        EXPECT_EQ(result.exit_status, c.found ? 0 : 1);
        EXPECT_EQ(result.standard_error,
                  two_by_two_report + (c.found ? "" : "can't create ppmtogif -t 0,0,0 > hero.gif\n"));
        EXPECT_EQ(fs::exists(folder.dir / "hero.gif"), c.found);
    }
}

// The message names the GIF as the Windows command interpreter would need it.
TEST(Win32Converter, MessageQuotesTheGifForTheInterpreter) {
    struct Case {
        const char* image;
        const char* quoted_gif;
    };
    const Case cases[] = {
        {"hero.cel", "hero.gif"},
        {"my hero.cel", "\"my hero.gif\""},
        {"R&D.cel", "\"R&D.gif\""},
        {"100%.cel", "\"100%%.gif\""},
        {"it's.cel", "it's.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const SpriteFolder folder;

        const auto result = folder.convert("cel", c.image, spritegif::cel_file({two_by_two}), Converter::none);

        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, two_by_two_report + "can't create ppmtogif -t 0,0,0 > " + c.quoted_gif + "\n");
        Names expected{"pal", c.image};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.dir.files(), expected);
    }
}

// Names come in UTF-16 and every file is opened by its UTF-16 name, whatever the ANSI code page.
TEST(Win32Names, OutsideAsciiConvertWhereNoScriptIsWritten) {
    struct Case {
        const char* palette;
        const char* image;
        const char* gif;
    };
    const Case cases[] = {
        {"palette \xC3\xA9t\xC3\xA9.pal", "h\xC3\xA9ros.cel", "h\xC3\xA9ros.gif"},
        {"\xCE\xB1.pal", "\xCE\xB1\xCE\xB2\xCE\xB3.cel", "\xCE\xB1\xCE\xB2\xCE\xB3.gif"},
        {"\xE6\x97\xA5.pal", "\xE6\x97\xA5\xE6\x9C\xAC/\xE7\x81\xAB.cel", "\xE6\x97\xA5\xE6\x9C\xAC/\xE7\x81\xAB.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const SpriteFolder folder;
        fs::create_directory(folder.dir / "\xE6\x97\xA5\xE6\x9C\xAC");
        test_support::write_file(folder.dir / c.palette, folder.palette);
        test_support::write_file(folder.dir / c.image, spritegif::cel_file({two_by_two}));

        const auto result = test_support::run_spritegif({"cel", c.palette, c.image}, folder.dir.path());

        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, two_by_two_report);
        EXPECT_EQ(folder.file(c.gif), folder.ppm(two_by_two));
    }
}

// Full paths of MAX_PATH (260) characters or more need the system's long form.
TEST(Win32Names, PathsPastMaxPathConvert) {
    const SpriteFolder folder;
    const std::string deep = std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(120, 'c');
    fs::create_directories(folder.dir / deep);
    const std::string stem = deep + "/hero";
    ASSERT_GE((folder.dir / stem).string().size(), 260u);
    test_support::write_file(folder.dir / (stem + ".cel"), spritegif::cel_file({two_by_two, three_by_two}));

    const auto result = test_support::run_spritegif({"cel", "pal", stem + ".cel"}, folder.dir.path());

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, two_by_two_report + test_support::report_line(6, 3, 2));
    EXPECT_EQ(folder.file(stem + "_000.gif"), folder.ppm(two_by_two));
    EXPECT_EQ(folder.file(stem + "_001.gif"), folder.ppm(three_by_two));
    EXPECT_TRUE(folder.text(stem + ".bat").starts_with("gifmerge -0,0,0 -20 -l0 " + std::string(120, 'a') + "\\"));
}

// The image must be a regular file: a device or a named pipe is refused before anything is made,
// while the palette may be any readable file.
TEST(Win32InputFiles, ImageMustBeARegularFilePaletteMayBeAnyFile) {
    const std::string pipe_name = "\\\\.\\pipe\\spritegif-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 2, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    struct Case {
        const char* name;
        std::string palette;
        std::string image;
        int exit_status;
        std::string standard_error;
    };
    const Case cases[] = {
        {"image is the null device", "pal", "NUL", 1, "can't open image\n"},
        {"image is a named pipe", "pal", pipe_name, 1, "can't open image\n"},
        {"image is a directory", "pal", "gfx", 1, "can't open image\n"},
        {"palette is the null device", "NUL", "hero.cel", 0, two_by_two_report},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteFolder folder;
        fs::create_directory(folder.dir / "gfx");
        test_support::write_file(folder.dir / "hero.cel", spritegif::cel_file({two_by_two}));

        const auto result = test_support::run_spritegif({"cel", c.palette, c.image}, folder.dir.path());

        EXPECT_EQ(result.exit_status, c.exit_status);
        EXPECT_EQ(result.standard_error, c.standard_error);
        EXPECT_EQ(fs::exists(folder.dir / "hero.gif"), c.exit_status == 0);
    }
    CloseHandle(pipe);
}

// Names that differ in case alone, and hard links, are one file here: no output replaces an input.
TEST(Win32InputFiles, NoOutputReplacesAnInputByAnotherName) {
    struct Case {
        const char* name;
        const char* palette;  // the palette's own name; "pal" is a hard link to it where they differ
        std::vector<Picture> frames;
        std::string message;
    };
    const Case cases[] = {
        {"GIF named like the palette in other case", "HERO.GIF", {two_by_two},
         two_by_two_report + "can't create ppmtogif -t 0,0,0 > hero.gif\n"},
        {"GIF a hard link of the palette", "hero.gif", {two_by_two},
         two_by_two_report + "can't create ppmtogif -t 0,0,0 > hero.gif\n"},
        {"script named like the palette in other case", "Hero.Bat", {two_by_two, three_by_two},
         two_by_two_report + test_support::report_line(6, 3, 2) + "can't open batch\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteFolder folder;
        const Bytes palette = folder.palette;
        test_support::write_file(folder.dir / c.palette, palette);
        const std::string palette_argument = std::string{c.name}.find("hard link") != std::string::npos ? "pal" : c.palette;
        if (palette_argument == "pal") {
            fs::remove(folder.dir / "pal");
            fs::create_hard_link(folder.dir / c.palette, folder.dir / "pal");
        }
        test_support::write_file(folder.dir / "hero.cel", spritegif::cel_file(c.frames));

        const auto result = test_support::run_spritegif({"cel", palette_argument, "hero.cel"}, folder.dir.path());

        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.message);
        EXPECT_EQ(folder.file(c.palette), palette);
    }
}

// The cut of the last four characters stops at the directory part, whichever sign ends it.
TEST(Win32Names, BaseNameCutStopsAtEitherSlash) {
    struct Case {
        const char* image;
        const char* gif;
    };
    const Case cases[] = {
        {"gfx\\hero.cel", "gfx/hero.gif"},
        {"gfx\\ab", "gfx/.gif"},
        {"gfx/ab", "gfx/.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const SpriteFolder folder;
        fs::create_directory(folder.dir / "gfx");
        test_support::write_file(folder.dir / c.image, spritegif::cel_file({two_by_two}));

        const auto result = test_support::run_spritegif({"cel", "pal", c.image}, folder.dir.path());

        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, two_by_two_report);
        EXPECT_EQ(folder.file(c.gif), folder.ppm(two_by_two));
    }
}

// Started without standard handles, the program must not let a file of its own stand in for
// standard error: the report lines would land in a GIF or the script.
TEST(Win32StandardHandles, NoneGivenNoOutputReceivesTheReportLines) {
    const SpriteFolder folder;
    test_support::write_file(folder.dir / "pal", folder.palette);
    test_support::write_file(folder.dir / "hero.cel", spritegif::cel_file({two_by_two, three_by_two}));
    const char* own_path = std::getenv("PATH");
    const std::string saved_path = own_path != nullptr ? own_path : "";
    test_support::set_environment_variable("PATH", test_support::recording_converter_directory().string());

    std::wstring command_line = L"spritegif cel pal hero.cel";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three left null
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(test_support::spritegif_binary().c_str(), command_line.data(), nullptr, nullptr,
                                   FALSE, DETACHED_PROCESS, nullptr, folder.dir.path().c_str(), &startup, &started);
    test_support::set_environment_variable("PATH", saved_path);
    ASSERT_TRUE(ok);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exit_code = 1;
    GetExitCodeProcess(started.hProcess, &exit_code);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);

    EXPECT_EQ(exit_code, 0u);
    EXPECT_EQ(folder.file("hero_000.gif"), folder.ppm(two_by_two));
    EXPECT_EQ(folder.file("hero_001.gif"), folder.ppm(three_by_two));
    EXPECT_EQ(folder.text("hero.bat"),
              "gifmerge -0,0,0 -20 -l0 hero_000.gif hero_001.gif > hero.gif\r\ndel hero_000.gif\r\ndel hero_001.gif\r\n");
}

// A console's Ctrl+C in the middle of a frame: the converter is ended, its GIF removed, and the
// program ends as Ctrl+C ends a program, with 0xC000013A. The program runs in a console of its
// own, which the test then joins to send the event, ignoring it itself.
TEST(Win32Interrupts, CtrlCEndsTheConverterAndRemovesTheGifInProgress) {
    constexpr DWORD interrupted = 0xC000013A;
    constexpr DWORD bounded_wait_ms = 60000;
    const SpriteFolder folder;
    test_support::write_file(folder.dir / "pal", folder.palette);
    test_support::write_file(folder.dir / "hero.cel", spritegif::cel_file({two_by_two}));
    const char* own_path = std::getenv("PATH");
    const std::string saved_path = own_path != nullptr ? own_path : "";
    test_support::set_environment_variable("PATH", test_support::recording_converter_directory().string());
    test_support::set_environment_variable("RECORDING_WAIT_FOR", (folder.dir / "never").string());

    std::wstring command_line = L"spritegif cel pal hero.cel";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(test_support::spritegif_binary().c_str(), command_line.data(), nullptr, nullptr,
                                   FALSE, CREATE_NEW_CONSOLE, nullptr, folder.dir.path().c_str(), &startup, &started);
    test_support::set_environment_variable("PATH", saved_path);
    test_support::set_environment_variable("RECORDING_WAIT_FOR", "");
    ASSERT_TRUE(ok);
    CloseHandle(started.hThread);
    // The GIF is made before the converter starts, under the hold that the handler waits for.
    for (int poll = 0; poll < 3000 && !fs::exists(folder.dir / "hero.gif"); ++poll) Sleep(10);
    ASSERT_TRUE(fs::exists(folder.dir / "hero.gif"));

    FreeConsole();
    ASSERT_TRUE(AttachConsole(started.dwProcessId));
    SetConsoleCtrlHandler(nullptr, TRUE);
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    FreeConsole();
    const bool ended = WaitForSingleObject(started.hProcess, bounded_wait_ms) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(started.hProcess, 1);
    DWORD exit_code = 0;
    GetExitCodeProcess(started.hProcess, &exit_code);
    CloseHandle(started.hProcess);

    ASSERT_TRUE(ended);
    EXPECT_EQ(exit_code, interrupted);
    EXPECT_EQ(folder.dir.files(), (Names{"hero.cel", "pal"}));
}

// The script of a grouped file is run by the interpreter, with a gifmerge that writes its
// arguments, one a line, into the animation's file through the line's redirection.
class MergeScriptRun : public testing::TestWithParam<const char*> {
protected:
    SpriteFolder folder;
    ScratchDirectory gifmerge_directory;

    // Runs the script as merge.bat in the folder; its own name plays no part in its lines.
    test_support::RunResult run_script(const std::string& script) const {
        fs::copy_file(test_support::argument_echo_program(), gifmerge_directory / "gifmerge.exe");
        fs::copy_file(folder.dir / script, folder.dir / "merge.bat");
        const std::vector<std::string> environment{"PATH=" + gifmerge_directory.path().string() + ";" +
                                                   system_program("")};
        const ScratchDirectory capture;
        return test_support::run_process({system_program("cmd.exe"), "/c", "merge.bat"}, environment,
                                         folder.dir.path(), capture / "stdout");
    }
};

// Names of files that a name split at its syntax would give; the script must leave them alone.
// Names differing in case alone are one file here.
const Names bystanders{"keep.gif", "my", "hero", "100", "R", "D", "co", "a", "b", "c", "x"};

TEST_P(MergeScriptRun, MergesAndDeletesExactlyTheFramesOfEachGroup) {
    const std::string stem = GetParam();
    const std::string image = stem + ".cow";
    const std::string directory = stem.substr(0, stem.find_last_of("/\\") + 1);
    if (!directory.empty()) fs::create_directory(folder.dir / directory.substr(0, directory.size() - 1));
    for (const std::string& bystander : bystanders) {
        test_support::write_file(folder.dir / bystander, {});
        if (!directory.empty()) test_support::write_file(folder.dir / (directory + bystander), {});
    }

    const auto conversion =
        folder.convert("cow", image, spritegif::cow_file({{two_by_two, three_by_two}, {three_by_two, two_by_two}}));
    ASSERT_EQ(conversion.exit_status, 0) << conversion.standard_error;
    const auto run = run_script(stem + ".bat");
    EXPECT_EQ(run.exit_status, 0);

    // gifmerge's arguments carry the names as the script's lines give them, "\" between the parts.
    std::string script_stem = stem;
    std::replace(script_stem.begin(), script_stem.end(), '/', '\\');
    for (const char* group : {"_000", "_001"}) {
        SCOPED_TRACE(group);
        const std::string frame = script_stem + group;
        EXPECT_EQ(folder.text(stem + group + ".gif"),
                  "-0,0,0\n-20\n-l0\n" + frame + "_000.gif\n" + frame + "_001.gif\n");
    }
    Names expected{"merge.bat", "pal", stem + ".bat", image, stem + "_000.gif", stem + "_001.gif"};
    for (const std::string& bystander : bystanders) {
        expected.push_back(bystander);
        if (!directory.empty()) expected.push_back(directory + bystander);
    }
    for (std::string& name : expected) std::replace(name.begin(), name.end(), '\\', '/');
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.dir.files(), expected);
}

class LongMergeLine : public MergeScriptRun {};

// A merge line of 8191 characters, the most that cmd takes, runs whole; one longer is written
// as it is, and said.
TEST_F(LongMergeLine, AsLongAsCmdTakesRunsAndALongerOneIsSaid) {
    const std::vector<Picture> longest(429, two_by_two);
    std::vector<Picture> longer = longest;
    longer.push_back(two_by_two);
    test_support::write_file(folder.dir / "abcdefghij.cel", spritegif::cel_file(longest));
    test_support::write_file(folder.dir / "klmnopqrst.cel", spritegif::cel_file(longer));

    const auto conversion =
        test_support::run_spritegif({"-q", "-i", "cel", "pal", "abcdefghij.cel", "klmnopqrst.cel"}, folder.dir.path());
    EXPECT_EQ(conversion.exit_status, 0);
    EXPECT_EQ(conversion.standard_error,
              "klmnopqrst.cel: the merge line of klmnopqrst.gif is 8210 characters, more than cmd takes (8191); "
              "-a writes the animation itself\n");

    const auto run = run_script("abcdefghij.bat");
    EXPECT_EQ(run.exit_status, 0);
    std::string arguments = "-0,0,0\n-20\n-l0\n";
    for (std::size_t frame = 0; frame < longest.size(); ++frame) {
        std::string number = std::to_string(frame);
        arguments += "abcdefghij_" + std::string(3 - number.size(), '0') + number + ".gif\n";
    }
    EXPECT_EQ(folder.text("abcdefghij.gif"), arguments);
}

INSTANTIATE_TEST_SUITE_P(Names, MergeScriptRun,
                         testing::Values("hero", "my hero", "my hero 100% R&D (co)^;=,!",
                                         "a%b%c", "(a)&(b)", "x^^!d!",
                                         "gfx/hero", "gfx/my hero 100% R&D (co)^;=,!",
                                         "gfx\\my hero 100% R&D (co)^;=,!"));

}  // namespace

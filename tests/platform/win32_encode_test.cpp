// What only Windows can show of spritegif-encode: its output replaced with the output's
// attributes kept, names in UTF-16, standard input in binary mode, and the file in progress
// removed on a console's Ctrl+C and Ctrl+Break. The built binary run as a process.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sprite_writer.hpp"
#include "drawn_picture.hpp"
#include "support/process.hpp"
#include "support/run_spritegif.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDirectory;
using Names = std::vector<std::string>;

const Bytes palette = spritegif::distinct_palette();
const Bytes old_output = {'o', 'l', 'd'};

// Palette entries 201, 10 and 26 one after the other: the bytes 0x0D 0x0A (CR LF) and 0x1A
// (Ctrl+Z), which a stream in text mode would turn into a line feed and the end of the file.
const std::vector<std::uint8_t> line_end_indices = {201, 10, 26};

Bytes ppm_of_indices(const std::vector<std::uint8_t>& indices) {
    return test_support::ppm_of(static_cast<int>(indices.size()), 1, indices, palette);
}

Bytes cel_of_indices(const std::vector<std::uint8_t>& indices) {
    spritegif::Picture picture;
    picture.width = static_cast<int>(indices.size());
    picture.height = 1;
    picture.pixels = indices;
    return spritegif::cel_file({picture});
}

DWORD attributes_of(const fs::path& path) { return GetFileAttributesW(path.c_str()); }

// A folder with the palette, the image a.ppm and an existing output out.cel.
struct EncodeFolder {
    ScratchDirectory dir;
    EncodeFolder() {
        test_support::write_file(dir / "pal", palette);
        test_support::write_file(dir / "a.ppm", ppm_of_indices(line_end_indices));
        test_support::write_file(dir / "out.cel", old_output);
    }
};

// The replaced output keeps its hidden and system attributes and is the only new name.
TEST(Win32Encode, TheReplacedOutputKeepsItsAttributes) {
    const EncodeFolder folder;
    constexpr DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesW((folder.dir / "out.cel").c_str(), attributes));

    const auto result = test_support::run_spritegif_encode({"cel", "pal", "out.cel", "a.ppm"}, folder.dir.path());

    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(test_support::read_file(folder.dir / "out.cel"), cel_of_indices(line_end_indices));
    EXPECT_EQ(attributes_of(folder.dir / "out.cel") & attributes, attributes);
    EXPECT_EQ(folder.dir.entries(), (Names{"a.ppm", "out.cel", "pal"}));
}

// An encoding that fails, before or after the file of its own was made, says so in the words of
// every platform and leaves the old output as it was and nothing beside it.
TEST(Win32Encode, AFailedEncodingLeavesTheOldOutputAndNoFileOfItsOwn) {
    struct Case {
        const char* name;
        const char* image;
        std::string image_text;  // written as the image, unless empty
        std::string standard_error;
    };
    const Case cases[] = {
        {"an image that is not there", "missing.ppm", "",
         "can't read image missing.ppm: " + test_support::missing_file_reason() + "\n"},
        {"an image of no pixels", "b.pgm", "P5\n0 3\n255\n", "b.pgm: 0 x 3 is empty\n"},
        {"a colour the palette lacks", "b.ppm", "P6\n1 1\n255\n\x01\x02\x03",
         "b.ppm: the pixel at 0,0 has the colour #010203, which the palette lacks\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodeFolder folder;
        Names expected{"a.ppm", "out.cel", "pal"};
        if (!c.image_text.empty()) {
            test_support::write_file(folder.dir / c.image, Bytes(c.image_text.begin(), c.image_text.end()));
            expected.push_back(c.image);
        }

        const auto result = test_support::run_spritegif_encode({"cel", "pal", "out.cel", "a.ppm", c.image}, folder.dir.path());

        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.standard_error);
        EXPECT_EQ(test_support::read_file(folder.dir / "out.cel"), old_output);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.dir.entries(), expected);
    }
}

// Names outside ASCII reach every file, the output's own too, and standard input passes every
// byte as it is.
TEST(Win32Encode, NamesOutsideAsciiAndStandardInputInBinary) {
    struct Case {
        const char* palette;
        const char* output;
        const char* image;  // "-": the image comes on standard input
    };
    const Case cases[] = {
        {"palette \xC3\xA9t\xC3\xA9.pal", "h\xC3\xA9ros.cel", "\xCE\xB1\xCE\xB2\xCE\xB3.ppm"},
        {"\xE6\x97\xA5.pal", "\xE6\x97\xA5\xE6\x9C\xAC/\xE7\x81\xAB.cel", "\xE6\x97\xA5\xE6\x9C\xAC/\xE7\x81\xAB.ppm"},
        {"pal", "out.cel", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const ScratchDirectory dir;
        fs::create_directory(dir / "\xE6\x97\xA5\xE6\x9C\xAC");
        test_support::write_file(dir / c.palette, palette);
        const std::string image = std::string{c.image} == "-" ? "stdin.ppm" : c.image;
        test_support::write_file(dir / image, ppm_of_indices(line_end_indices));

        const auto result = test_support::run_spritegif_encode({"cel", c.palette, c.output, c.image}, dir.path(), dir / image);

        EXPECT_EQ(result.exit_status, 0) << result.standard_error;
        EXPECT_EQ(result.standard_error, "");
        EXPECT_EQ(test_support::read_file(dir / c.output), cel_of_indices(line_end_indices));
    }
}

BOOL WINAPI ignore_console_events(DWORD) { return TRUE; }

// A console's Ctrl+C or Ctrl+Break while an image is being read: the file of its own is removed,
// the old output stays as it was, and the encoder ends as Ctrl+C ends a program, with
// 0xC000013A. The image comes on standard input, a pipe that the test never writes, so the
// encoder waits in its read; it runs in a console of its own, which the test then joins to send
// the event.
class Win32EncodeInterrupt : public testing::TestWithParam<DWORD> {};

TEST_P(Win32EncodeInterrupt, RemovesTheFileInProgress) {
    constexpr DWORD interrupted = 0xC000013A;
    constexpr DWORD bounded_wait_ms = 60000;
    const DWORD event = GetParam();
    const EncodeFolder folder;
    const ScratchDirectory capture;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input_read = nullptr;
    HANDLE input_write = nullptr;
    ASSERT_TRUE(CreatePipe(&input_read, &input_write, &inheritable, 0));
    SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
    const HANDLE error = CreateFileW((capture / "stderr").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(error, INVALID_HANDLE_VALUE);

    // Ctrl+Break goes to a process group of its own; Ctrl+C to the whole console, as a
    // process group ignores it.
    const DWORD creation_flags = event == CTRL_BREAK_EVENT ? CREATE_NEW_PROCESS_GROUP : 0;
    std::wstring command_line = L"spritegif-encode cel pal out.cel -";
    // A child inherits Ctrl+C ignored (as another test of this process may have left it), and
    // is then never called for it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = error;
    startup.hStdError = error;
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(test_support::spritegif_encode_binary().c_str(), command_line.data(), nullptr,
                                   nullptr, TRUE, CREATE_NEW_CONSOLE | creation_flags, nullptr, folder.dir.path().c_str(), &startup,
                                   &started);
    CloseHandle(input_read);
    CloseHandle(error);
    ASSERT_TRUE(ok);
    CloseHandle(started.hThread);
    // The file of its own is made before any image is read.
    for (int poll = 0; poll < 3000 && folder.dir.entries().size() < 4; ++poll) Sleep(10);
    EXPECT_EQ(folder.dir.entries().size(), 4u) << test_support::read_text(capture / "stderr");

    FreeConsole();
    ASSERT_TRUE(AttachConsole(started.dwProcessId));
    SetConsoleCtrlHandler(ignore_console_events, TRUE);
    const bool sent = GenerateConsoleCtrlEvent(event, event == CTRL_BREAK_EVENT ? started.dwProcessId : 0);
    FreeConsole();
    if (!sent) {
        TerminateProcess(started.hProcess, 1);
        WaitForSingleObject(started.hProcess, bounded_wait_ms);
        CloseHandle(started.hProcess);
        CloseHandle(input_write);
        // wine sends Ctrl+C alone; the handler is one for every console event.
        if (event == CTRL_BREAK_EVENT) GTEST_SKIP() << "this system sends no Ctrl+Break to a process group";
        FAIL() << "the console event was not sent";
    }
    const bool ended = WaitForSingleObject(started.hProcess, bounded_wait_ms) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(started.hProcess, 1);
    DWORD exit_code = 0;
    GetExitCodeProcess(started.hProcess, &exit_code);
    CloseHandle(started.hProcess);
    CloseHandle(input_write);

    ASSERT_TRUE(ended);
    EXPECT_EQ(exit_code, interrupted);
    EXPECT_EQ(folder.dir.entries(), (Names{"a.ppm", "out.cel", "pal"}));
    EXPECT_EQ(test_support::read_file(folder.dir / "out.cel"), old_output);
}

INSTANTIATE_TEST_SUITE_P(ConsoleEvents, Win32EncodeInterrupt, testing::Values(DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}),
                         [](const testing::TestParamInfo<DWORD>& event) {
                             return event.param == CTRL_C_EVENT ? std::string{"CtrlC"} : std::string{"CtrlBreak"};
                         });

}  // namespace

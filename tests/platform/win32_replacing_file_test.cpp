// The Windows file that takes the place of spritegif-encode's output once it is written whole:
// what it leaves in the folder, what the replaced file keeps, and what is refused before it
// is made.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/run_spritegif.hpp"

namespace {

namespace fs = std::filesystem;
using spritegif::ReplacingFile;
using test_support::Bytes;
using test_support::ScratchDirectory;
using Names = std::vector<std::string>;

const Bytes old_bytes = {'o', 'l', 'd'};
const Bytes new_bytes = {'n', 'e', 'w', '!'};

DWORD attributes_of(const fs::path& path) { return GetFileAttributesW(path.c_str()); }

constexpr DWORD shown_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A new output and a replaced one get the new bytes under their name, in a folder that then
// holds nothing else, the file of our own gone; a name outside ASCII is the name given.
TEST(Win32ReplacingFile, TakesTheOutputsPlaceAndLeavesNothingElse) {
    const char* const names[] = {"out.cel", "h\xC3\xA9ros \xE6\x97\xA5.cel"};
    for (const bool exists : {false, true}) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string{name} + (exists ? ", replacing" : ", new"));
            const ScratchDirectory dir;
            if (exists) test_support::write_file(dir / name, old_bytes);
            ReplacingFile file{test_support::utf8_name(dir / name)};
            ASSERT_EQ(file.creation_error(), 0) << file.creation_reason();
            EXPECT_EQ(dir.entries().size(), exists ? 2u : 1u);
            ASSERT_TRUE(file.write(new_bytes));
            // Before it takes the place, the old output is as it was, the new bytes under the file's own name.
            EXPECT_EQ(test_support::read_file(test_support::utf8_path(file.path())), new_bytes);
            if (exists) {
                EXPECT_EQ(test_support::read_file(dir / name), old_bytes);
            }

            const auto replaced = file.replace();
            ASSERT_TRUE(replaced) << replaced.reason();
            EXPECT_EQ(dir.entries(), Names{name});
            EXPECT_EQ(test_support::read_file(dir / name), new_bytes);
            EXPECT_EQ(attributes_of(dir / name) & shown_attributes, 0u);
        }
    }
}

// A replaced output keeps its hidden and system attributes; one without them stays without.
TEST(Win32ReplacingFile, TheReplacedOutputKeepsItsAttributes) {
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM},
                                   DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}}) {
        SCOPED_TRACE(attributes);
        const ScratchDirectory dir;
        test_support::write_file(dir / "out.cel", old_bytes);
        ASSERT_TRUE(SetFileAttributesW((dir / "out.cel").c_str(), attributes));
        if ((attributes_of(dir / "out.cel") & shown_attributes) != attributes)
            GTEST_SKIP() << "this file system keeps no such attributes";

        ReplacingFile file{test_support::utf8_name(dir / "out.cel")};
        ASSERT_EQ(file.creation_error(), 0) << file.creation_reason();
        ASSERT_TRUE(file.write(new_bytes));
        ASSERT_TRUE(file.replace());

        EXPECT_EQ(test_support::read_file(dir / "out.cel"), new_bytes);
        EXPECT_EQ(attributes_of(dir / "out.cel") & shown_attributes, attributes);
        EXPECT_EQ(dir.entries(), Names{"out.cel"});
    }
}

// Given up before it took the place (a failed encoding), the file is removed and the output
// stays as it was.
TEST(Win32ReplacingFile, GivenUpItLeavesTheOutputAsItWas) {
    const ScratchDirectory dir;
    test_support::write_file(dir / "out.cel", old_bytes);
    {
        ReplacingFile file{test_support::utf8_name(dir / "out.cel")};
        ASSERT_EQ(file.creation_error(), 0) << file.creation_reason();
        ASSERT_TRUE(file.write(new_bytes));
    }
    EXPECT_EQ(dir.entries(), Names{"out.cel"});
    EXPECT_EQ(test_support::read_file(dir / "out.cel"), old_bytes);
}

// What the file could never replace is refused before it is made, and nothing is made.
TEST(Win32ReplacingFile, WhatItCannotReplaceIsRefusedBeforeItIsMade) {
    struct Case {
        const char* name;
        std::string output;
        DWORD error;
        bool no_regular_file;
    };
    const Case cases[] = {
        {"a read-only output", "read-only.cel", ERROR_ACCESS_DENIED, false},
        {"a folder", "folder", ERROR_SUCCESS, true},
        {"the null device", "NUL", ERROR_SUCCESS, true},
        {"a name of 256 characters", std::string(256, 'n'), ERROR_FILENAME_EXCED_RANGE, false},
        {"a folder that does not exist", "missing/out.cel", ERROR_PATH_NOT_FOUND, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory dir;
        test_support::write_file(dir / "read-only.cel", old_bytes);
        ASSERT_TRUE(SetFileAttributesW((dir / "read-only.cel").c_str(), FILE_ATTRIBUTE_READONLY));
        fs::create_directory(dir / "folder");
        const std::string output = c.output == "NUL" ? c.output : test_support::utf8_name(dir / c.output);

        {
            const ReplacingFile file{output};
            EXPECT_EQ(static_cast<DWORD>(file.creation_error()), c.error) << file.creation_reason();
            EXPECT_EQ(file.replaces_no_regular_file(), c.no_regular_file);
        }
        EXPECT_EQ(dir.entries(), (Names{"folder", "read-only.cel"}));
        SetFileAttributesW((dir / "read-only.cel").c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(test_support::read_file(dir / "read-only.cel"), old_bytes);
    }
}

}  // namespace

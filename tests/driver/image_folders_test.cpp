// -r through the built program: folders walked for sprite files, and their outputs mirrored
// under -o's folder.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "support/process.hpp"
#include "support/required_programs.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDirectory;
using Files = std::vector<std::string>;

const Bytes gem_file = spritegif::cel_file({spritegif::gem_picture()});
const std::string gem_listing = "frame 0: length = 63, width = 9, height = 7\n";

// A tree of sprite files among others, a palette "pal" beside it.
struct SpriteTree {
    ScratchDirectory dir;
    explicit SpriteTree(const Files& sprites) {
        test_support::write_file(dir / "pal", spritegif::distinct_palette());
        for (const std::string& name : sprites) {
            fs::create_directories((dir / name).parent_path());
            test_support::write_file(dir / name, gem_file);
        }
    }
    test_support::RunResult run(const std::vector<std::string>& arguments) const {
        return test_support::run_spritegif(arguments, dir.path());
    }
};

// The sprite files of the tree in the order of the walk: each folder's entries in byte order,
// extensions in any case, other files left out.
const Files tree{"sprites/b.cel", "sprites/A.CEL", "sprites/notes.txt", "sprites/sub/c.Cl2", "sprites/sub/deeper/d.cow",
                 "sprites/sub/readme.cel.txt", "sprites/z.cel"};
const Files walked{"sprites/A.CEL", "sprites/b.cel", "sprites/sub/c.Cl2", "sprites/sub/deeper/d.cow", "sprites/z.cel"};

std::string listing_of(const Files& images) {
    std::string text;
    for (const std::string& image : images) text += image + ": " + gem_listing + image + ": 1 frame\n";
    return text;
}

TEST(RecursiveFolders, AreWalkedInOrderForSpriteFilesAlone) {
    const SpriteTree sprites{tree};
#ifndef _WIN32
    // Links met on the way are not followed, to a file or to a folder.
    fs::create_symlink("b.cel", sprites.dir / "sprites/link.cel");
    fs::create_directory_symlink("sub", sprites.dir / "sprites/sub_link");
#endif
    const auto listed = sprites.run({"-r", "-l", "cel", "sprites"});
    EXPECT_EQ(listed.exit_status, 0) << listed.standard_error;
    EXPECT_EQ(listed.standard_error, "");
    EXPECT_EQ(listed.standard_output, listing_of(walked));

    // Files named stay where they stand among the folders.
    const auto mixed = sprites.run({"-l", "cel", "pal", "sprites/z.cel", "sprites/sub", "--recursive"});
    EXPECT_EQ(mixed.standard_output, listing_of({"sprites/z.cel", "sprites/sub/c.Cl2", "sprites/sub/deeper/d.cow"}));
}

TEST(RecursiveFolders, OutputsMirrorTheFoldersUnderTheOutputFolder) {
    const SpriteTree sprites{tree};
    const auto result = sprites.run({"-r", "-q", "-i", "-o", "gifs/new", "cel", "pal", "sprites"});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    Files expected = tree;
    expected.insert(expected.end(), {"gifs/new/A.gif", "gifs/new/b.gif", "gifs/new/sub/c.gif", "gifs/new/sub/deeper/d.gif",
                                     "gifs/new/z.gif", "pal"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sprites.dir.files(), expected);

    // Without -o each image's outputs lie beside it.
    const auto beside = sprites.run({"-r", "-q", "-i", "cel", "pal", "sprites/sub"});
    EXPECT_EQ(beside.exit_status, 0) << beside.standard_error;
    EXPECT_TRUE(fs::exists(sprites.dir / "sprites/sub/c.gif"));
    EXPECT_TRUE(fs::exists(sprites.dir / "sprites/sub/deeper/d.gif"));
}

TEST(RecursiveFolders, FailuresSayWhichFolder) {
    const SpriteTree sprites{{"a/x.cel", "b/x.cel", "c/sub/y.cel", "c/z.cel", "empty/notes.txt"}};
    fs::create_directory(sprites.dir / "out");
    test_support::write_file(sprites.dir / "out/sub", {});
#ifdef _WIN32
    const std::string folder_as_image = "is a folder";
#else
    const std::string folder_as_image = std::strerror(EISDIR);
#endif
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {"a folder without -r", {"-i", "cel", "pal", "c"}, "can't open image c: " + folder_as_image + "\n"},
        {"no sprite file in the folders", {"-r", "-i", "cel", "pal", "empty"}, "no .cel, .cow or .cl2 file in empty\n"},
        {"one name in two folders", {"-r", "-i", "-o", "out", "cel", "pal", "a", "b"},
         "a/x.cel and b/x.cel would write outputs of one name\n"},
        {"a mirrored folder that cannot be made", {"-r", "-q", "-i", "-o", "out", "cel", "pal", "c"},
         "can't use output folder out/sub: not a folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = sprites.run(c.arguments);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.message);
    }
}

#ifndef _WIN32
// A folder that cannot be read ends the run before any image is converted, the files found
// before it too. Run as nobody, as root reads every folder.
class RecursiveFoldersAsNobody : public ::testing::Test {
protected:
    void SetUp() override { test_support::require_of_the_machine(test_support::why_not_as_nobody()); }
};

TEST_F(RecursiveFoldersAsNobody, AFolderThatCannotBeReadEndsTheRunAtOnce) {
    const SpriteTree sprites{{"sprites/a.cel", "sprites/locked/b.cel"}};
    fs::copy_file(test_support::spritegif_binary(), sprites.dir / "spritegif");
    fs::permissions(sprites.dir.path(), fs::perms{0777});
    fs::permissions(sprites.dir / "sprites", fs::perms{0777});
    fs::permissions(sprites.dir / "sprites/locked", fs::perms{0300});

    const ScratchDirectory capture;
    const auto result = test_support::run_process(
        test_support::as_nobody(sprites.dir / "spritegif", {"-r", "-i", "-q", "cel", "pal", "sprites"}),
        {"PATH=" + std::string{std::getenv("PATH")}, "LC_ALL=C"}, sprites.dir.path(), capture / "stdout");
    fs::permissions(sprites.dir / "sprites/locked", fs::perms{0755});

    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, "can't read folder sprites/locked: " + std::string{std::strerror(EACCES)} + "\n");
    EXPECT_EQ(sprites.dir.files(), (Files{"pal", "spritegif", "sprites/a.cel", "sprites/locked/b.cel"}));
}
#endif

}  // namespace

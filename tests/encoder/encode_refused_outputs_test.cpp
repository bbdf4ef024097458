// Outputs that spritegif-encode could not put in their place are refused when the new file is
// made, before any image is read: the built binary run as a process, as root and as nobody.

#include <gtest/gtest.h>

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "core/sprite_writer.hpp"
#include "support/process.hpp"
#include "support/required_programs.hpp"
#include "support/run_spritegif.hpp"
#include "support/test_images.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDirectory;

const Bytes palette = spritegif::distinct_palette();
const Bytes old_output = {'o', 'l', 'd'};

// One pixel of palette entry 5, and the cel file it becomes.
Bytes one_pixel_image() { return test_support::ppm_of_colours(1, 1, {palette[15], palette[16], palette[17]}); }
Bytes one_pixel_cel() {
    spritegif::Picture picture;
    picture.width = 1;
    picture.height = 1;
    picture.pixels = {5};
    return spritegif::cel_file({picture});
}

// The rename at the end would fail on a name too long for its folder, or a path too long for the
// system; the image named is missing, so only a refusal at once gives this line.
TEST(EncodeRefusedOutputs, ANameTooLongIsRefusedBeforeTheImagesAreRead) {
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", palette);
    const long longest = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 0);
    std::string deep_path;
    while (deep_path.size() + 200 < PATH_MAX) deep_path += "./";
    const std::string names[] = {std::string(static_cast<std::size_t>(longest) + 1, 'o'), deep_path + std::string(200, 'o')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const auto result = test_support::run_spritegif_encode({"cel", "pal", name, "missing.ppm"}, dir.path());
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, "can't create " + name + ": File name too long\n");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"pal"});
    }
}

// A folder that everyone may write to, holding the palette, the image a.ppm and a copy of the
// encoder, which nobody may run wherever the build lies.
class EncodeAsNobody : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::require_of_the_machine(test_support::why_not_as_nobody());
        if (IsSkipped() || HasFatalFailure()) return;
        fs::copy_file(test_support::spritegif_encode_binary(), dir / "encode");
        fs::permissions(dir / "encode", fs::perms{0755});
        test_support::write_file(dir / "pal", palette);
        test_support::write_file(dir / "a.ppm", one_pixel_image());
    }

    test_support::RunResult encode_as_nobody(const std::vector<std::string>& arguments) const {
        const ScratchDirectory capture;
        return test_support::run_process(test_support::as_nobody(dir / "encode", arguments),
                                         {"PATH=" + std::string{std::getenv("PATH")}, "LC_ALL=C"}, dir.path(),
                                         capture / "stdout");
    }

    ScratchDirectory dir;
};

// As ">" and cp do, an output that the user may not write is refused, and so is another user's
// file in a sticky folder, which only its owner may replace. A refused output is tried with a
// missing image, so only a refusal at once gives its line.
TEST_F(EncodeAsNobody, AnOutputTheUserMayNotReplaceIsRefusedAtOnce) {
    struct Case {
        const char* name;
        bool sticky_folder;
        bool nobodys_own;
        fs::perms mode;
        const char* refusal;  // nullptr: replaced
    };
    const Case cases[] = {
        {"its own file, read-only", false, true, fs::perms{0444}, "can't create out.cel: Permission denied\n"},
        {"root's file that others may read", false, false, fs::perms{0644}, "can't create out.cel: Permission denied\n"},
        {"root's file that anyone may write", false, false, fs::perms{0666}, nullptr},
        {"root's file that anyone may write, in a sticky folder", true, false, fs::perms{0666},
         "can't create out.cel: Operation not permitted\n"},
        {"its own file in a sticky folder", true, true, fs::perms{0644}, nullptr},
    };
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(dir.path(), c.sticky_folder ? fs::perms{01777} : fs::perms{0777});
        const fs::path output = dir / "out.cel";
        test_support::write_file(output, old_output);
        if (c.nobodys_own) {
            ASSERT_EQ(chown(output.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        fs::permissions(output, c.mode);

        const auto result = encode_as_nobody({"cel", "pal", "out.cel", c.refusal != nullptr ? "missing.ppm" : "a.ppm"});

        if (c.refusal != nullptr) {
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_EQ(result.standard_error, c.refusal);
            EXPECT_EQ(test_support::read_file(output), old_output);
        } else {
            EXPECT_EQ(result.exit_status, 0) << result.standard_error;
            EXPECT_EQ(test_support::read_file(output), one_pixel_cel());
        }
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.ppm", "encode", "out.cel", "pal"}));
        fs::remove(output);
    }
}

}  // namespace

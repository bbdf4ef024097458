// What spritegif-encode does to the file it writes and to what lies at its name: the built binary
// run as a process.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "support/run_spritegif.hpp"
#include "support/test_images.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDirectory;

const Bytes palette = spritegif::distinct_palette();

// One pixel of palette entry 5.
Bytes one_pixel_image() { return test_support::ppm_of_colours(1, 1, {palette[15], palette[16], palette[17]}); }

const Bytes old_output = {'o', 'l', 'd'};

// Every name in the directory, hidden ones and links included, sorted.
std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A directory with the palette, the image a.ppm and an existing output out.cel.
struct OutputFolder {
    ScratchDirectory dir;
    OutputFolder() {
        test_support::write_file(dir / "pal", palette);
        test_support::write_file(dir / "a.ppm", one_pixel_image());
        test_support::write_file(dir / "out.cel", old_output);
    }
};

// Read from standard input, the output would be lost when the new file replaces it. This comes
// before the refusal of an output that is an image.
TEST(EncodeOutputGuard, StandardInputsFileIsAnInputToo) {
    const OutputFolder folder;
    test_support::write_file(folder.dir / "out.cel", one_pixel_image());
    fs::create_symlink("out.cel", folder.dir / "link.cel");
    for (const char* output : {"out.cel", "link.cel"}) {
        SCOPED_TRACE(output);
        const auto result = test_support::run_spritegif_encode({"cel", "pal", output, "a.ppm", "-"}, folder.dir.path(),
                                                               folder.dir / "out.cel");
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, "the output " + std::string{output} + " is an input\n");
        EXPECT_EQ(test_support::read_file(folder.dir / "out.cel"), one_pixel_image());
        EXPECT_EQ(entries(folder.dir.path()), (std::vector<std::string>{"a.ppm", "link.cel", "out.cel", "pal"}));
    }
}

}  // namespace

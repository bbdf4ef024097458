// What spritegif-encode does to the file it writes and to what lies at its name: the built binary
// run as a process.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "drawn_picture.hpp"
#include "encoder/sprite_writer.hpp"
#include "support/run_spritegif.hpp"
#include "support/test_images.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDirectory;

const Bytes palette = spritegif::distinct_palette();

// One pixel of palette entry 5, and the cel file it becomes.
Bytes one_pixel_image() { return test_support::ppm_of_colours(1, 1, {palette[15], palette[16], palette[17]}); }
Bytes one_pixel_cel() {
    spritegif::Picture picture;
    picture.width = 1;
    picture.height = 1;
    picture.pixels = {5};
    return spritegif::cel_file({picture});
}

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

// The images named after a forgotten output name: the first of them would be replaced.
TEST(EncodeOutputGuard, AnOutputThatIsAnImageIsRefused) {
    using namespace std::string_literals;
    const std::pair<const char*, std::string> images[] = {
        {"GIF87a", "GIF87a\x01\x00\x01\x00\x00\x00\x00"s},
        {"GIF89a", "GIF89a\x01\x00\x01\x00\x00\x00\x00"s},
        {"PBM in text", "P1\n1 1\n0\n"},
        {"PBM", "P4\n1 1\n\x80"s},
        {"PGM in text", "P2\n1 1\n255\n0\n"},
        {"PGM", "P5 1 1 255 \x10"s},
        {"PPM in text", "P3\n1 1\n255\n0 0 0\n"},
        {"PPM", "P6\n1 1\n255\n\x01\x02\x03"s},
        {"PAM", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x00"s},
        {"PNG", "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR"s},
    };
    for (const auto& [kind, bytes] : images) {
        SCOPED_TRACE(kind);
        const OutputFolder folder;
        const Bytes image(bytes.begin(), bytes.end());
        test_support::write_file(folder.dir / "hero_000.gif", image);
        fs::create_symlink("hero_000.gif", folder.dir / "link");
        for (const char* output : {"hero_000.gif", "link"}) {
            const auto result = test_support::run_spritegif_encode({"cel", "pal", output, "a.ppm"}, folder.dir.path());
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_EQ(result.standard_error,
                      "the output "s + output + " is an image; name the sprite file before the images\n");
            EXPECT_EQ(test_support::read_file(folder.dir / "hero_000.gif"), image);
            EXPECT_EQ(entries(folder.dir.path()),
                      (std::vector<std::string>{"a.ppm", "hero_000.gif", "link", "out.cel", "pal"}));
        }
    }
}

// Files that only begin like an image, or are none, are replaced as any other output is.
TEST(EncodeOutputGuard, AnOutputThatIsNoImageIsReplaced) {
    using namespace std::string_literals;
    for (const std::string& bytes : {"old"s, "P"s, "P8\n"s, "GIF"s, "\x89PN"s, ""s, "\x01\x00\x00\x00P6"s}) {
        const OutputFolder folder;
        test_support::write_file(folder.dir / "out.cel", Bytes(bytes.begin(), bytes.end()));
        const auto result = test_support::run_spritegif_encode({"cel", "pal", "out.cel", "a.ppm"}, folder.dir.path());
        EXPECT_EQ(result.exit_status, 0) << bytes;
        EXPECT_EQ(result.standard_error, "") << bytes;
        EXPECT_EQ(test_support::read_file(folder.dir / "out.cel"), one_pixel_cel()) << bytes;
    }
}

}  // namespace

// What spritegif-encode does to the file it writes and to what lies at its name: the built binary
// run as a process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drawn_picture.hpp"
#include "core/sprite_writer.hpp"
#include "support/process_control.hpp"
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

// Small but whole images of the other common formats, as their writers lay them out.
void put_le(Bytes& bytes, std::uint32_t value, int size) {
    for (int k = 0; k < size; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}
void put_be(Bytes& bytes, std::uint32_t value, int size) {
    for (int k = size - 1; k >= 0; --k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Start of image, a JFIF segment of 16 bytes, end of image.
Bytes jpeg() { return bytes_of(std::string_view{"\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22}); }

// One pixel of 24 bits behind a 40-byte info header.
Bytes bmp() {
    Bytes image = bytes_of("BM");
    put_le(image, 58, 4);
    put_le(image, 0, 4);
    put_le(image, 54, 4);
    for (const std::uint32_t field : {40u, 1u, 1u}) put_le(image, field, 4);
    put_le(image, 1, 2);
    put_le(image, 24, 2);
    for (int k = 0; k < 6; ++k) put_le(image, 0, 4);
    put_le(image, 0x00102030, 4);
    return image;
}

// A directory of one entry at offset 8, in either byte order.
Bytes tiff(bool little) {
    Bytes image = bytes_of(little ? std::string_view{"II\x2A\x00", 4} : std::string_view{"MM\x00\x2A", 4});
    const auto put = [&](std::uint32_t value, int size) { little ? put_le(image, value, size) : put_be(image, value, size); };
    put(8, 4);
    put(1, 2);
    put(256, 2);
    put(3, 2);
    put(1, 4);
    put(1, 4);
    put(0, 4);
    return image;
}

Bytes webp() {
    Bytes image = bytes_of("RIFF");
    put_le(image, 18, 4);
    const Bytes rest = bytes_of(std::string_view{"WEBPVP8L\x05\x00\x00\x00\x2F\x00\x00\x00\x00\x00", 18});
    image.insert(image.end(), rest.begin(), rest.end());
    return image;
}

// One 1 x 1 image of 32 bits, 4 bytes at offset 22.
Bytes ico() {
    Bytes image;
    for (const std::uint32_t field : {0u, 1u, 1u}) put_le(image, field, 2);
    image.insert(image.end(), {1, 1, 0, 0});
    put_le(image, 1, 2);
    put_le(image, 32, 2);
    put_le(image, 4, 4);
    put_le(image, 22, 4);
    put_le(image, 0, 4);
    return image;
}

// Three channels of 8 bits, 1 x 1, RGB, and empty sections behind the header.
Bytes psd() {
    Bytes image = bytes_of("8BPS");
    put_be(image, 1, 2);
    image.insert(image.end(), 6, 0);
    put_be(image, 3, 2);
    put_be(image, 1, 4);
    put_be(image, 1, 4);
    put_be(image, 8, 2);
    put_be(image, 3, 2);
    for (int k = 0; k < 3; ++k) put_be(image, 0, 4);
    return image;
}

// 1 x 1 of 4 channels: one pixel and the end marker.
Bytes qoi() {
    Bytes image = bytes_of("qoif");
    put_be(image, 1, 4);
    put_be(image, 1, 4);
    image.insert(image.end(), {4, 0, 0xFE, 10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 1});
    return image;
}

Bytes first_bytes(Bytes bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

Bytes changed(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

// The images of the other common formats are known by their whole headers: a file that only
// begins like one, or whose sizes and offsets do not fit it, is replaced as any other file is.
TEST(EncodeOutputGuard, AnOutputOfAnotherImageFormatIsKnownByItsWholeHeader) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool image;
    };
    const Case cases[] = {
        {"JPEG", jpeg(), true},
        {"JPEG without its first segment", first_bytes(jpeg(), 4), false},
        {"JPEG whose first segment ends in no marker", changed(jpeg(), 5, 0x11), false},
        {"BMP", bmp(), true},
        {"BMP whose size is not the file's", changed(bmp(), 2, 59), false},
        {"BMP whose pixels lie within its info header", changed(bmp(), 10, 50), false},
        {"TIFF of Intel's byte order", tiff(true), true},
        {"TIFF of Motorola's byte order", tiff(false), true},
        {"TIFF whose directory lies past the file", changed(tiff(true), 4, 200), false},
        {"TIFF whose directory's entries reach past the file", changed(tiff(true), 8, 2), false},
        {"WebP", webp(), true},
        {"RIFF file of another form", changed(webp(), 8, 'X'), false},
        {"WebP whose size is not the file's", changed(webp(), 4, 20), false},
        {"ICO", ico(), true},
        {"cursor", changed(ico(), 2, 2), true},
        {"ICO whose image reaches past the file", changed(ico(), 14, 5), false},
        {"ICO whose image lies within its entries", changed(ico(), 18, 20), false},
        {"ICO of 3 planes", changed(ico(), 10, 3), false},
        {"PSD", psd(), true},
        {"PSD of an unknown version", changed(psd(), 5, 3), false},
        {"PSD of no channels", changed(psd(), 13, 0), false},
        {"QOI", qoi(), true},
        {"QOI of five channels", changed(qoi(), 12, 5), false},
        {"QOI without its end marker", first_bytes(qoi(), 16), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputFolder folder;
        test_support::write_file(folder.dir / "out.cel", c.bytes);
        const auto result = test_support::run_spritegif_encode({"cel", "pal", "out.cel", "a.ppm"}, folder.dir.path());
        if (c.image) {
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_EQ(result.standard_error, "the output out.cel is an image; name the sprite file before the images\n");
            EXPECT_EQ(test_support::read_file(folder.dir / "out.cel"), c.bytes);
        } else {
            EXPECT_EQ(result.exit_status, 0) << result.standard_error;
            EXPECT_EQ(test_support::read_file(folder.dir / "out.cel"), one_pixel_cel());
        }
        EXPECT_EQ(entries(folder.dir.path()), (std::vector<std::string>{"a.ppm", "out.cel", "pal"}));
    }
}

// The header of a grouped file is never read, and may hold anything: a sprite file that the walk
// reads as one of the layout given is replaced, whatever its first bytes. Read as a cel file,
// whose first word is its frame count, none of them is one, and it is refused.
TEST(EncodeOutputGuard, ASpriteFileThatBeginsLikeAnImageIsReplaced) {
    // Drawn with a transparent margin, so that a cl2 reader finds its width.
    spritegif::Picture picture;
    picture.width = 6;
    picture.height = 4;
    picture.pixels = {0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0};
    const std::pair<const char*, Bytes> headers[] = {
        {"GIF", bytes_of(std::string_view{"GIF89a\x02\x00\x02\x00\x00\x00\x00", 13})},
        {"PNG", bytes_of(std::string_view{"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16})},
        {"PPM", bytes_of("P6\n2 2\n255\n")},
        {"JPEG", jpeg()},
        {"TIFF", tiff(true)},
        {"PSD", first_bytes(psd(), 26)},
        {"QOI", first_bytes(qoi(), 14)},
    };
    for (const auto& [kind, header] : headers) {
        for (const char* type : {"cow", "cl2"}) {
            SCOPED_TRACE(std::string{kind} + " " + type);
            const OutputFolder folder;
            test_support::write_file(folder.dir / "b.pam", test_support::pam_of(picture, palette));
            Bytes sprite_file = std::string_view{type} == "cow" ? spritegif::cow_file({{picture}}) : spritegif::cl2_file({{picture}});
            std::copy(header.begin(), header.end(), sprite_file.begin());
            test_support::write_file(folder.dir / "old", sprite_file);

            const auto refused = test_support::run_spritegif_encode({"cel", "pal", "old", "b.pam"}, folder.dir.path());
            EXPECT_EQ(refused.exit_status, 1);
            EXPECT_EQ(refused.standard_error, "the output old is an image; name the sprite file before the images\n");
            EXPECT_EQ(test_support::read_file(folder.dir / "old"), sprite_file);
            const auto replaced = test_support::run_spritegif_encode({type, "pal", "old", "b.pam"}, folder.dir.path());
            EXPECT_EQ(replaced.exit_status, 0) << replaced.standard_error;
            EXPECT_NE(test_support::read_file(folder.dir / "old"), sprite_file);
        }
    }
}

// The new file takes the old one's mode, and its group where the user may give it: root any
// group, others one of their own besides the one that new files get.
TEST(EncodeReplacing, TheOutputKeepsItsModeAndGroup) {
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    groups.resize(static_cast<std::size_t>(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    std::optional<gid_t> other_group;
    constexpr gid_t any_group = 4242;
    if (geteuid() == 0) other_group = any_group;
    for (const gid_t group : groups)
        if (group != getegid()) other_group = group;

    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
        SCOPED_TRACE(mode);
        const OutputFolder folder;
        const fs::path output = folder.dir / "out.cel";
        ASSERT_EQ(chmod(output.c_str(), mode), 0);
        if (other_group) {
            ASSERT_EQ(chown(output.c_str(), static_cast<uid_t>(-1), *other_group), 0);
        }

        const auto result = test_support::run_spritegif_encode({"cel", "pal", "out.cel", "a.ppm"}, folder.dir.path());

        ASSERT_EQ(result.exit_status, 0) << result.standard_error;
        EXPECT_EQ(test_support::read_file(output), one_pixel_cel());
        struct stat status{};
        ASSERT_EQ(stat(output.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        if (other_group) {
            EXPECT_EQ(status.st_gid, *other_group);
        }
    }
    if (!other_group) GTEST_SKIP() << "the mode is kept; no second group to show that the group is kept";
}

// A link leads to the file that is written, as with ">": the link stays, and a link to nowhere
// makes its target. A relative link is read from its own folder. Another hard link of the
// output keeps the old file.
TEST(EncodeReplacing, TheOutputIsWrittenWhereItsLinksLead) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // name, what it holds
        const char* output;
        const char* written;
    };
    const Case cases[] = {
        {"a link to a file", {{"link.cel", "sub/target.cel"}}, "link.cel", "sub/target.cel"},
        {"a chain of links, relative ones from their own folder", {{"link.cel", "sub/next"}, {"sub/next", "target.cel"}},
         "link.cel", "sub/target.cel"},
        {"a link to nowhere", {{"link.cel", "sub/new.cel"}}, "link.cel", "sub/new.cel"},
        {"an absolute link", {{"sub/link.cel", "ABSOLUTE"}}, "sub/link.cel", "out.cel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputFolder folder;
        fs::create_directory(folder.dir / "sub");
        test_support::write_file(folder.dir / "sub/target.cel", old_output);
        for (const auto& [name, holds] : c.links)
            fs::create_symlink(std::string_view{holds} == "ABSOLUTE" ? (folder.dir / "out.cel").string() : holds,
                               folder.dir / name);

        const auto result = test_support::run_spritegif_encode({"cel", "pal", c.output, "a.ppm"}, folder.dir.path());

        ASSERT_EQ(result.exit_status, 0) << result.standard_error;
        EXPECT_EQ(test_support::read_file(folder.dir / c.written), one_pixel_cel());
        for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(folder.dir / link.first)) << link.first;
        for (const char* other : {"out.cel", "sub/target.cel"}) {
            if (std::string_view{other} != c.written) {
                EXPECT_EQ(test_support::read_file(folder.dir / other), old_output) << other;
            }
        }
        for (const fs::path& directory : {folder.dir.path(), folder.dir / "sub"}) {
            for (const std::string& name : entries(directory)) EXPECT_FALSE(name.starts_with(".")) << name;
        }
    }

    const OutputFolder folder;
    fs::create_hard_link(folder.dir / "out.cel", folder.dir / "other.cel");
    const auto result = test_support::run_spritegif_encode({"cel", "pal", "out.cel", "a.ppm"}, folder.dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(test_support::read_file(folder.dir / "out.cel"), one_pixel_cel());
    EXPECT_EQ(test_support::read_file(folder.dir / "other.cel"), old_output);
}

// Renaming over a folder, a FIFO or a device would replace it with a file (or fail after the
// whole encode); a loop of links leads nowhere.
TEST(EncodeReplacing, AnOutputThatIsNoFileIsRefusedAtOnce) {
    const OutputFolder folder;
    fs::create_directory(folder.dir / "folder");
    ASSERT_EQ(mkfifo((folder.dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", folder.dir / "to-fifo");
    fs::create_symlink("loop", folder.dir / "loop");
    const std::pair<const char*, const char*> cases[] = {
        {"folder", "the output folder is no regular file\n"},
        {"fifo", "the output fifo is no regular file\n"},
        {"to-fifo", "the output to-fifo is no regular file\n"},
        {"loop", "can't create loop: Too many levels of symbolic links\n"},
    };
    for (const auto& [output, message] : cases) {
        SCOPED_TRACE(output);
        const auto result = test_support::run_spritegif_encode({"cel", "pal", output, "a.ppm"}, folder.dir.path());
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, message);
        EXPECT_TRUE(fs::is_fifo(folder.dir / "fifo"));
        EXPECT_TRUE(fs::is_directory(folder.dir / "folder"));
        EXPECT_EQ(entries(folder.dir.path()),
                  (std::vector<std::string>{"a.ppm", "fifo", "folder", "loop", "out.cel", "pal", "to-fifo"}));
    }
}

// A frame of random palette colours, 128 x 128: a cel file of some 16 KB.
Bytes noisy_image() {
    std::vector<std::uint8_t> rgb;
    std::uint32_t state = 12345;
    for (int pixel = 0; pixel < 128 * 128; ++pixel) {
        state = state * 1103515245u + 12345u;
        const std::size_t index = 1 + (state >> 16) % 255;
        rgb.insert(rgb.end(), palette.begin() + static_cast<std::ptrdiff_t>(index * 3),
                   palette.begin() + static_cast<std::ptrdiff_t>(index * 3 + 3));
    }
    return test_support::ppm_of_colours(128, 128, rgb);
}

// The new file exists from before the first image is read; an interrupt then, here while the
// encoder waits for its standard input, must remove it and end the encoder as the signal would.
TEST(EncodeInterrupts, RemoveTheNewFileAndEndByTheSameSignal) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const OutputFolder folder;
        const ScratchDirectory pipes;
        ASSERT_EQ(mkfifo((pipes / "images").c_str(), 0600), 0);
        // Open for reading and writing, it lets the encoder open its end at once, and never ends.
        const int writer = open((pipes / "images").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const pid_t encoder = test_support::start_process(
            {test_support::spritegif_encode_binary().string(), "cel", "pal", "out.cel", "-"}, {"LC_ALL=C"},
            folder.dir.path(), pipes / "stderr", "/dev/null", pipes / "images");
        const auto new_file_made = [&] { return entries(folder.dir.path()).size() > 3; };
        for (int tries = 0; tries < 1000 && !new_file_made(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(new_file_made()) << test_support::read_text(pipes / "stderr");

        kill(encoder, signal_number);
        const int status = test_support::wait_for_process(encoder);
        close(writer);

        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "wait status " << status;
        EXPECT_EQ(entries(folder.dir.path()), (std::vector<std::string>{"a.ppm", "out.cel", "pal"}));
        EXPECT_EQ(test_support::read_file(folder.dir / "out.cel"), old_output);
    }
}

// Under a file-size limit the write fails and says why; the signal that the limit sends would
// otherwise end the encoder and leave the new file.
TEST(EncodeLimits, AFileSizeLimitFailsTheWriteAndLeavesNoFile) {
    const OutputFolder folder;
    test_support::write_file(folder.dir / "noise.ppm", noisy_image());
    const ScratchDirectory capture;
    const pid_t encoder = test_support::start_process(
        {"/bin/sh", "-c", "ulimit -f 8; exec \"$0\" \"$@\"", test_support::spritegif_encode_binary().string(), "cel", "pal",
         "out.cel", "noise.ppm"},
        {"LC_ALL=C"}, folder.dir.path(), capture / "stderr");
    const int status = test_support::wait_for_process(encoder);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(test_support::read_text(capture / "stderr"), "can't write out.cel: File too large\n");
    EXPECT_EQ(entries(folder.dir.path()), (std::vector<std::string>{"a.ppm", "noise.ppm", "out.cel", "pal"}));
    EXPECT_EQ(test_support::read_file(folder.dir / "out.cel"), old_output);
}

TEST(EncodeLimits, AnOutputNameOfTheLongestLengthIsWritten) {
    const OutputFolder folder;
    const long longest = pathconf(folder.dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 4);
    const std::string name = std::string(static_cast<std::size_t>(longest) - 4, 'o') + ".cel";
    const auto result = test_support::run_spritegif_encode({"cel", "pal", name, "a.ppm"}, folder.dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(test_support::read_file(folder.dir / name), one_pixel_cel());
    EXPECT_EQ(entries(folder.dir.path()), (std::vector<std::string>{"a.ppm", name, "out.cel", "pal"}));
}

// The output's folder is tried before any image is read, and the system says what is wrong.
TEST(EncodeLimits, AnOutputThatCannotBeMadeSaysWhy) {
    const OutputFolder folder;
    const auto result =
        test_support::run_spritegif_encode({"cel", "pal", "nodir/x.cel", "missing.ppm"}, folder.dir.path());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, "can't create nodir/x.cel: No such file or directory\n");
}

// With standard error closed, a file of ours that took its descriptor would receive the
// messages; the output must hold nothing but the sprite file.
TEST(EncodeLimits, AClosedStandardErrorNeverReachesTheOutput) {
    const OutputFolder folder;
    test_support::write_file(folder.dir / "near.ppm", test_support::ppm_of_colours(1, 1, {palette[15], palette[16], static_cast<std::uint8_t>(palette[17] ^ 1)}));
    const ScratchDirectory capture;
    const pid_t encoder = test_support::start_process(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&-", test_support::spritegif_encode_binary().string(), "-n", "cel", "pal",
         "out.cel", "near.ppm"},
        {"LC_ALL=C"}, folder.dir.path(), capture / "stderr");
    const int status = test_support::wait_for_process(encoder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(test_support::read_file(folder.dir / "out.cel"), one_pixel_cel());
}

}  // namespace

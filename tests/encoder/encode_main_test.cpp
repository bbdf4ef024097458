// spritegif-encode as a user meets it: the built binary run as a process on image files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "drawn_picture.hpp"
#include "core/sprite_writer.hpp"
#include "support/case_shard.hpp"
#include "support/encoder_images.hpp"
#include "support/process.hpp"
#include "support/required_programs.hpp"
#include "support/run_spritegif.hpp"
#include "support/test_images.hpp"

namespace {

using spritegif::Picture;
using test_support::Bytes;
using test_support::ScratchDirectory;
using namespace std::string_literals;

// A file that a test writes into its scratch directory before the run. The name is relative to
// that directory, so the same string can stand in the arguments and in the expected message. Cases
// that are refused over their command line give empty bytes, as the image's content must not
// matter there.
struct InputFile {
    std::string name;
    Bytes bytes;
};

// The length comes from the std::string, so a literal with zero bytes inside needs the s suffix at
// the call. Without it the conversion from a plain literal would stop at the first zero and cut
// the image short.
Bytes text(const std::string& characters) { return Bytes(characters.begin(), characters.end()); }

// Byte concatenation is enough to make a netpbm file of several images, since such images simply
// follow one another. It also puts a text header in front of raw samples.
Bytes joined(const Bytes& first, const Bytes& second) {
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    return both;
}

// The lacking-colour images and pam_with_hidden_colour are built from this object during static
// initialisation, which runs in order of definition within a file, so it has to stay above them.
// Cases that expect colour(i) to come back as index i also need no lower entry to share that
// colour, because the lowest matching index is the one chosen.
const Bytes palette = spritegif::distinct_palette();

// The colour of palette entry i, as red, green, blue.
std::vector<std::uint8_t> colour(int index) {
    // An entry takes three bytes, so entry 5 starts at byte 15 and covers 15, 16 and 17. The index
    // must lie in 0 to 255, as nothing here checks it.
    const auto at = static_cast<std::size_t>(index) * 3;
    return {palette[at], palette[at + 1], palette[at + 2]};
}

std::string hex_colour(int index) {
    const std::vector<std::uint8_t> rgb = colour(index);
    // Eight characters hold the hash, six hex digits and the terminating zero exactly. The
    // elements are bytes, so %02x yields two digits for each and nothing is cut off.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

// Flattens pixels into one run of samples, as ppm_of_colours and the colour tables of gif_file
// take them: two pixels of three bytes become six bytes in the same order.
std::vector<std::uint8_t> colours(std::initializer_list<std::vector<std::uint8_t>> pixels) {
    std::vector<std::uint8_t> rgb;
    for (const auto& pixel : pixels) rgb.insert(rgb.end(), pixel.begin(), pixel.end());
    return rgb;
}

// Indices run row by row from the top, and index 0 is a transparent pixel. The caller must give
// width times height of them, since the count is not compared with the size.
Picture picture(int width, int height, std::vector<std::uint8_t> indices) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels = std::move(indices);
    return p;
}

// A picture of the given size whose drawn pixels form a plain block with a transparent margin,
// so that every layout reads it back.
Picture block(int width, int height, int index) {
    // Starting from all zeros makes the margin transparent without a second pass; the loops below
    // fill in the inside alone.
    Picture p = picture(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 0));
    // Both loops leave out the first and the last position. For block(6, 4, 9) that is x from 1 to
    // 4 and y from 1 to 2, so 8 of the 24 pixels are drawn. A side shorter than 3 would leave
    // nothing drawn.
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) p.pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(index);
    return p;
}

// With an index other than 0 no pixel is transparent, so the rows have no gaps from which a cl2
// reader could tell the width. The refusals about reading back at another width depend on that.
Picture solid(int width, int height, int index) {
    return picture(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), static_cast<std::uint8_t>(index)));
}

// The first pixel is palette entry 5 and the second is #010203, which the palette must not
// contain. Unless an option names that colour transparent, the encoder refuses the image at pixel
// 1,0, which makes this the handy image for a late failure.
const Bytes lacking_colour_ppm = test_support::ppm_of_colours(2, 1, colours({colour(5), {1, 2, 3}}));

// Gives the directory listing expected after a refusal: the palette, which the test writes itself,
// and the case's own files. As whole lists are compared, an output or a temporary file left behind
// shows up as a difference.
std::vector<std::string> sorted_names(std::vector<InputFile> files) {
    std::vector<std::string> names{"pal"};
    for (const InputFile& file : files) names.push_back(file.name);
    std::sort(names.begin(), names.end());
    return names;
}

// One command line that the encoder must turn down, with the files it finds and what it says on
// standard error.
struct Refusal {
    // Becomes the last part of the test's name, where googletest accepts only letters, digits and
    // underscores, and it must be unique within the suite.
    const char* name;
    std::vector<InputFile> files;
    // The full command line after the program name, with type, palette and output included.
    // Encoding below differs here, as its test adds those three itself.
    std::vector<std::string> arguments;
    std::string message;  // the whole line, or its beginning when the rest is the library's
    // When set, the text after the beginning is free, but the output must still be one single
    // line.
    bool message_is_prefix = false;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Refusal. Without it a failure would print the struct as raw bytes, images included.
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class EncodeRefusal : public ::testing::TestWithParam<Refusal> {};

// Runs one refused command line in a fresh directory and checks three things together: status 1,
// the message on standard error and an unchanged list of files.
TEST_P(EncodeRefusal, EndsWithOneLineAndLeavesNoFile) {
    const Refusal& c = GetParam();
    const ScratchDirectory dir;
    // The palette is written for every case, also for those that name another one, which is why
    // sorted_names can add it unconditionally.
    test_support::write_file(dir / "pal", palette);
    for (const InputFile& file : c.files) test_support::write_file(dir / file.name, file.bytes);

    const auto result = test_support::run_spritegif_encode(c.arguments, dir.path());

    EXPECT_EQ(result.exit_status, 1);
    if (c.message_is_prefix) {
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix without scanning the whole output.
        EXPECT_EQ(result.standard_error.rfind(c.message, 0), 0u) << result.standard_error;
        // The wording after the prefix belongs to a library and may differ between systems, so
        // what is held fixed is that it does not spread over several lines.
        EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1) << result.standard_error;
        EXPECT_EQ(result.standard_error.back(), '\n');
    } else {
        EXPECT_EQ(result.standard_error, c.message);
    }
    EXPECT_EQ(dir.files(), sorted_names(c.files));
}

// The first image is encodable and the second is not, so the message has to name image 1, counting
// from 0. That image is one pixel wide and two high, which puts the bad pixel at x 0, y 1; its red
// of 200 is the c8 of #c80000.
const Bytes two_images_second_lacking =
    joined(test_support::ppm_of_colours(1, 1, colour(3)),
           test_support::ppm_of_colours(1, 2, colours({colour(3), {200, 0, 0}})));

// Several cases also fix the order of checks. The pbm of 1025 x 1024 has a header and no pixels,
// so its size must be judged before the data is read; the empty a.pam files require option and
// type errors to come before any image is opened. GIF sizes are little-endian, so the bytes 01 04
// mean 1 + 4 * 256 = 1025. For cl2, the 40 pixels of a solid 4 x 10 frame read back as 5 x 8, and
// the 100 of 10 x 10 as 5 x 20.
INSTANTIATE_TEST_SUITE_P(
    Messages, EncodeRefusal,
    ::testing::Values(
        Refusal{"ColourThePaletteLacks", {{"a.ppm", lacking_colour_ppm}}, {"cel", "pal", "out.cel", "a.ppm"},
                "a.ppm: the pixel at 1,0 has the colour #010203, which the palette lacks\n"},
        Refusal{"ColourLackingInTheSecondImageOfAFile", {{"two.ppm", two_images_second_lacking}},
                {"cel", "pal", "out.cel", "two.ppm"},
                "two.ppm image 1: the pixel at 0,1 has the colour #c80000, which the palette lacks\n"},
        Refusal{"NoImageAtAll", {{"notes.txt", text("hello")}}, {"cel", "pal", "out.cel", "notes.txt"},
                "can't read image notes.txt: not a netpbm image, a GIF or a PNG\n"},
        Refusal{"NetpbmImageCutShort", {{"cut.ppm", text("P6\n2 2\n255\n\x01\x02")}}, {"cel", "pal", "out.cel", "cut.ppm"},
                "can't read image cut.ppm: ", true},
        Refusal{"NetpbmHeaderBroken", {{"bad.pgm", text("P5\n-3 2\n255\n")}}, {"cel", "pal", "out.cel", "bad.pgm"},
                "can't read image bad.pgm: ", true},
        Refusal{"GifCutShort", {{"cut.gif", text("GIF89a\x02\x00\x02\x00\x80\x00\x00"s)}}, {"cel", "pal", "out.cel", "cut.gif"},
                "can't read image cut.gif: ", true},
        Refusal{"MissingImage", {}, {"cel", "pal", "out.cel", "missing.ppm"}, "can't read image missing.ppm: " + test_support::missing_file_reason() + "\n"},
        Refusal{"OutputIsThePalette", {{"a.ppm", lacking_colour_ppm}}, {"cel", "pal", "pal", "a.ppm"},
                "the output pal is an input\n"},
        Refusal{"OutputIsAnImageByAnotherName", {{"a.ppm", lacking_colour_ppm}}, {"cel", "pal", "./a.ppm", "a.ppm"},
                "the output ./a.ppm is an input\n"},
        Refusal{"MissingPalette", {{"a.pam", {}}}, {"cel", "nopal", "out.cel", "a.pam"}, "can't open palette\n"},
        Refusal{"ImageLargerThanAFrame", {{"big.pbm", text("P4\n1025 1024\n")}}, {"cel", "pal", "out.cel", "big.pbm"},
                "big.pbm: 1025 x 1024 is too big for a sprite frame\n"},
        Refusal{"GifScreenOfNoPixels", {{"empty.gif", text("GIF89a\x00\x00\x00\x00\x00\x00\x00;"s)}},
                {"cel", "pal", "out.cel", "empty.gif"}, "empty.gif: 0 x 0 is empty\n"},
        Refusal{"GifScreenLargerThanAFrame", {{"big.gif", text("GIF89a\x01\x04\x01\x04\x00\x00\x00"s)}},
                {"cel", "pal", "out.cel", "big.gif"}, "big.gif: 1025 x 1025 is too big for a sprite frame\n"},
        Refusal{"MixedWidthsInACl2Group",
                {{"a.pam", test_support::pam_of(block(6, 4, 9), palette)}, {"b.pam", test_support::pam_of(block(7, 4, 9), palette)}},
                {"cl2", "pal", "out.cl2", "a.pam", "b.pam"},
                "b.pam: 7 pixels wide, but frame 0 of group 0 is 6 wide; a cl2 group has one width\n"},
        Refusal{"Cl2FrameReadBackAtAnotherWidth", {{"narrow.pam", test_support::pam_of(solid(4, 10, 7), palette)}},
                {"cl2", "pal", "out.cl2", "narrow.pam"}, "narrow.pam: frame 0 of group 0 would be read back 5 x 8, not 4 x 10: a cl2 reader takes only widths from 5 that divide "
                "the length and leave two rows; spritegif -w 4 reads it right\n"
                "the output out.cl2 is not written; -k writes it all the same\n"},
        Refusal{"Cl2FirstFrameDrawnAllOver", {{"full.pam", test_support::pam_of(solid(10, 10, 7), palette)}},
                {"cl2", "pal", "out.cl2", "full.pam"},
                "full.pam: frame 0 of group 0 would be read back 5 x 20, not 10 x 10: no runs can show its width, as it has no "
                "transparent pixel and a frame drawn all over reads at the narrowest width; spritegif -w 10 reads it right\n"
                "the output out.cl2 is not written; -k writes it all the same\n"},
        Refusal{"Cl2FirstFrameOfOneRow",
                {{"a.pam", test_support::pam_of(block(6, 4, 9), palette)}, {"row.pam", test_support::pam_of(solid(7, 1, 7), palette)}},
                {"cl2", "pal", "out.cl2", "a.pam", "-g", "row.pam"}, "row.pam: frame 0 of group 1 would not be read back: no widths\n"
                "the output out.cl2 is not written; -k writes it all the same\n"},
        Refusal{"GroupsInACelFile", {{"a.pam", test_support::pam_of(block(6, 4, 9), palette)}},
                {"cel", "pal", "out.cel", "a.pam", "-g", "a.pam"}, "-g needs cow or cl2\n"},
        Refusal{"UnknownType", {{"a.pam", {}}}, {"CEL", "pal", "out.cel", "a.pam"}, "unknown type CEL\n"},
        Refusal{"UnknownOption", {{"a.pam", {}}}, {"--fast", "cel", "pal", "out.cel", "a.pam"}, "unknown option --fast\n"},
        Refusal{"UnknownShortOptionAmongKnownOnes", {{"a.pam", {}}}, {"-kx", "cel", "pal", "out.cel", "a.pam"},
                "unknown option -x\n"},
        Refusal{"LongOptionGivenAValue", {{"a.pam", {}}}, {"cel", "pal", "out.cel", "a.pam", "--keep=yes"},
                "--keep takes no value\n"},
        Refusal{"OptionThatOnlyBeginsLikeOne", {{"a.pam", {}}}, {"--transparently", "1,2,3", "cel", "pal", "out.cel", "a.pam"},
                "unknown option --transparently\n"},
        Refusal{"ColourOfTwoComponents", {{"a.pam", {}}}, {"-t", "1,2", "cel", "pal", "out.cel", "a.pam"},
                "bad colour 1,2: give #rrggbb or r,g,b\n"},
        Refusal{"ColourWithoutItsHash", {{"a.pam", {}}}, {"--transparent=ff00ff", "cel", "pal", "out.cel", "a.pam"},
                "bad colour ff00ff: give #rrggbb or r,g,b\n"},
        Refusal{"StandardInputTwice", {}, {"cel", "pal", "out.cel", "-", "-"}, "standard input can be read only once\n"},
        Refusal{"NearestColourWhereEveryPaletteColourIsTransparent",
                {{"black.pal", Bytes(768, 0)}, {"a.ppm", test_support::ppm_of_colours(1, 1, {2, 2, 2})}},
                {"-n", "cel", "black.pal", "out.cel", "a.ppm"},
                "a.ppm: the pixel at 0,0 has the colour #020202, which the palette lacks; --nearest finds no palette colour "
                "that is not transparent\n"},
        Refusal{"OutputIsStandardOutput", {{"a.ppm", test_support::ppm_of_colours(1, 1, colour(5))}}, {"cel", "pal", "-", "a.ppm"},
                "the output - is standard output; name a file\n"}),
    [](const ::testing::TestParamInfo<Refusal>& test) { return std::string{test.param.name}; });

// The directory holds no palette, so the usage must be printed before the palette is opened. The
// trailing -g starts a group but adds no image, and must not be counted as one.
TEST(EncodeCommandLine, NoImageGivesTheUsageWithTheProgramName) {
    const ScratchDirectory dir;
    const auto result = test_support::run_spritegif_encode({"cow", "pal", "out.cow", "-g"}, dir.path());
    EXPECT_EQ(result.exit_status, 1);
#ifdef _WIN32
    // On Windows the expected name is the bare program name, without folder or extension.
    const std::string program_name = test_support::spritegif_encode_binary().stem().string();
#else
    // Elsewhere the usage repeats the path by which the program was started.
    const std::string program_name = test_support::spritegif_encode_binary().string();
#endif
    EXPECT_EQ(result.standard_error,
              "usage: " + program_name + " [OPTION...] cel|cow|cl2 palette output image... [-g image...]...\n");
}

// A folder given as an image, or a colour missing after -t, is said as what it is.
TEST(EncodeCommandLine, AFolderAsAnImageAndAMissingColourSaySo) {
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", palette);
    std::filesystem::create_directory(dir / "gfx");
    const auto folder = test_support::run_spritegif_encode({"cel", "pal", "out.cel", "gfx"}, dir.path());
    EXPECT_EQ(folder.exit_status, 1);
    EXPECT_EQ(folder.standard_error, "can't read image gfx: is a folder\n");
    // The folder is still among the images, but the option without its value has to be reported
    // instead, so the arguments are parsed to the end before an image is opened. The variable
    // hides the colour helper inside this test.
    const auto colour = test_support::run_spritegif_encode({"cel", "pal", "out.cel", "gfx", "-t"}, dir.path());
    EXPECT_EQ(colour.exit_status, 1);
    EXPECT_EQ(colour.standard_error, "-t takes a colour: give #rrggbb or r,g,b\n");
    // This holds after both runs, so neither created out.cel. The folder gfx still exists, so
    // files() has to leave folders out of its list.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"pal"}));
}

// The help and the version go to standard output; a full one is a failure, not a silent loss.
TEST(EncodeCommandLine, HelpAndVersionGoToStandardOutput) {
    const ScratchDirectory dir;
    for (const char* option : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(option);
        // The process is started directly here because this test needs standard output sent to a
        // place of its choice, first a file and then a device that is full.
        const auto result = test_support::run_process({test_support::spritegif_encode_binary().string(), option}, {},
                                                      dir.path(), dir / "stdout");
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, "");
        const std::string printed = test_support::read_text(dir / "stdout");
        // The option is a char pointer, so comparing it with the literal directly would compare
        // addresses; the string_view compares the characters.
        if (std::string_view{option} == "--version") {
            // The version macro must expand to a string literal, since it is joined to its
            // neighbours at compile time.
            EXPECT_EQ(printed, "spritegif-encode " SPRITEGIF_VERSION "\n");
        } else {
            EXPECT_TRUE(printed.starts_with("usage: ")) << printed;
            // Each piece begins with a newline, so the option must open its line of the help, and
            // ends with a space, so a longer option with the same beginning would not match.
            for (const char* line : {"\n  -g  ", "\n  -n, --nearest ", "\n  -t, --transparent=COLOUR ", "\n  -k, --keep ",
                                     "\n  -h, --help ", "\n      --version ", "\n  --  "})
                EXPECT_NE(printed.find(line), std::string::npos) << line;
        }

        // On Linux every write to /dev/full fails for lack of space. The text is short enough to
        // sit in a buffer until the end, so the failure may show up only when the stream is
        // flushed, and the program has to check that too before it returns 0.
        const auto full = test_support::run_process({test_support::spritegif_encode_binary().string(), option}, {},
                                                    dir.path(), "/dev/full");
        EXPECT_EQ(full.exit_status, 1);
        EXPECT_EQ(full.standard_error, "can't write standard output: No space left on device\n");
    }
}

// The arguments are in order here and it is the image's second pixel that is refused, so the
// failure comes after the output name was accepted. Emptying the output before the images are
// checked would lose the old content and fail this test.
TEST(EncodeOutput, RefusalLeavesAnExistingOutputAsItWas) {
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", palette);
    test_support::write_file(dir / "a.ppm", lacking_colour_ppm);
    test_support::write_file(dir / "out.cel", text("old"));

    const auto result = test_support::run_spritegif_encode({"cel", "pal", "out.cel", "a.ppm"}, dir.path());

    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(test_support::read_text(dir / "out.cel"), "old");
    // The listing also catches a temporary file that a failed run might leave next to the output.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.ppm", "out.cel", "pal"}));
}

// The counterpart of the refusal Cl2FrameReadBackAtAnotherWidth: the same image gives the same
// first line, but with --keep the last line changes, the status is 0 and the file is there. The
// frame has 40 pixels; its width of 4 lies below the least width a reader takes, and 5 divides 40,
// which gives 5 x 8.
TEST(EncodeOutput, KeepWritesAFrameThatWouldReadBackWrongAndSaysSo) {
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", palette);
    test_support::write_file(dir / "narrow.pam", test_support::pam_of(solid(4, 10, 7), palette));

    const auto result = test_support::run_spritegif_encode({"--keep", "cl2", "pal", "out.cl2", "narrow.pam"}, dir.path());

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error,
              "narrow.pam: frame 0 of group 0 would be read back 5 x 8, not 4 x 10: a cl2 reader takes only widths from 5 that divide "
                "the length and leave two rows; spritegif -w 4 reads it right\n"
              "the output out.cl2 is written all the same, as -k asks\n");
    // The file must hold the real 4 x 10 picture, as one group of one frame. The option changes
    // whether the file is written, not what goes into it.
    EXPECT_EQ(test_support::read_file(dir / "out.cl2"), spritegif::cl2_file({{solid(4, 10, 7)}}));
}

// Each case encodes its files and must give exactly the writer's bytes for the pictures meant.
struct Encoding {
    const char* name;
    std::vector<InputFile> files;
    std::vector<std::string> arguments;  // after the type, palette and output
    // Groups of frames in file order, with at least one group. A single group is encoded as a cel
    // file and several as a cow file, so the number of groups also picks the type.
    std::vector<std::vector<Picture>> meant;
    // The whole of standard error, compared exactly; left empty, it demands that the encoder says
    // nothing.
    std::string messages = {};
    // Left empty, the shared palette is used.
    Bytes custom_palette = {};
    // What the process reads for the image named "-". Other cases get an empty file as their
    // standard input.
    Bytes standard_input = {};
};

void PrintTo(const Encoding& c, std::ostream* out) { *out << c.name; }

class EncodeColours : public ::testing::TestWithParam<Encoding> {};

// The expected bytes come from the library's own writer, so this checks how images are read,
// mapped to indices and grouped, and not the file format itself.
TEST_P(EncodeColours, GiveTheWritersBytes) {
    const Encoding& c = GetParam();
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", c.custom_palette.empty() ? palette : c.custom_palette);
    for (const InputFile& file : c.files) test_support::write_file(dir / file.name, file.bytes);
    // The names pal, stdin and out are taken in the scratch directory, so a case must not use them
    // for its images.
    test_support::write_file(dir / "stdin", c.standard_input);
    // A cel file has no groups and -g is refused for it, so a case with more than one group has to
    // be encoded as cow.
    const std::string type = c.meant.size() > 1 ? "cow" : "cel";
    std::vector<std::string> arguments{type, "pal", "out"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    const auto result = test_support::run_spritegif_encode(arguments, dir.path(), dir / "stdin");

    // A failed run leaves no output to compare, so the test stops here and shows what the encoder
    // said.
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, c.messages);
    const Bytes expected = type == "cow" ? spritegif::cow_file(c.meant) : spritegif::cel_file(c.meant.front());
    EXPECT_EQ(test_support::read_file(dir / "out"), expected);
}

// Entry 0 black, 1 white, 2 mid grey, 7 and 9 the same red.
Bytes grey_palette() {
    // The size is 256 entries of three bytes. Entries 3 to 6 and 8 are not set below and stay
    // black like entry 0, so they share the colour that counts as transparent.
    Bytes p(768, 0);
    for (const auto& [index, rgb] : std::vector<std::pair<int, std::vector<std::uint8_t>>>{
             {1, {255, 255, 255}}, {2, {128, 128, 128}}, {7, {200, 0, 0}}, {9, {200, 0, 0}}})
        std::copy(rgb.begin(), rgb.end(), p.begin() + index * 3);
    // From entry 10 on, the blue sample equals the index and the rest is 0, so entry 12 is the
    // colour 0,0,12. This gives the nearest-colour case dark neighbours of black that are not
    // black themselves.
    for (int index = 10; index < 256; ++index) p[static_cast<std::size_t>(index) * 3 + 2] = static_cast<std::uint8_t>(index);
    return p;
}

// The line for an image of an animation whose transparent colour is that of palette entry index.
std::string hole_warning(const std::string& label, int index) {
    return label + ": its transparent colour " + hex_colour(index) + " is also palette colour " + std::to_string(index) +
           "; a hole and that colour look alike there: both are read as holes\n";
}

// A GIF's frame of the whole screen, as an animation of frames of one size has them.
test_support::GifFrame whole(int width, int height, Bytes indices, int transparent) {
    return {0, 0, width, height, std::move(indices), transparent, 1, {}};
}

// A colour the palette lacks, fully transparent, and entry 5.
const Bytes pam_with_hidden_colour = joined(text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"),
                                            Bytes{1, 2, 3, 0, palette[15], palette[16], palette[17], 0xFF});

// A 16-bit sample made of the same byte twice is v * 257, and the maximum 65535 is 255 * 257, so
// it scales back to exactly v. In a pbm 1 is black and 0 is white, hence "1 0 1" gives {0, 1, 0}.
// With --nearest, 1,0,12 is one step off in red and in blue from both 0,0,11 and 0,0,13, and the
// lower index 11 is expected. The third frame of the animation by colour uses no transparent
// pixel, so no line names image 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, EncodeColours,
    ::testing::Values(
        Encoding{"PaletteColoursBecomeTheirIndices",
                 {{"a.ppm", test_support::ppm_of_colours(3, 1, colours({colour(5), colour(255), colour(1)}))}},
                 {"a.ppm"}, {{picture(3, 1, {5, 255, 1})}}},
        Encoding{"EntryZerosColourIsTransparent",
                 {{"a.ppm", test_support::ppm_of_colours(2, 1, colours({colour(0), colour(4)}))}}, {"a.ppm"},
                 {{picture(2, 1, {0, 4})}}},
        Encoding{"AlphaMakesAnyColourTransparent", {{"a.pam", pam_with_hidden_colour}}, {"a.pam"}, {{picture(2, 1, {0, 5})}}},
        Encoding{"NamedColourIsTransparent", {{"a.ppm", lacking_colour_ppm}}, {"-t", "1,2,3", "a.ppm"},
                 {{picture(2, 1, {5, 0})}}},
        Encoding{"ShortOptionsTogetherAndAColourJoinedToItsOption", {{"a.ppm", lacking_colour_ppm}},
                 {"-kn", "-t1,2,3", "a.ppm"}, {{picture(2, 1, {5, 0})}}},
        Encoding{"AfterDashDashEveryArgumentIsAnImageDashGIncluded",
                 {{"a.ppm", test_support::ppm_of_colours(1, 1, colour(8))}, {"-g", test_support::ppm_of_colours(1, 1, colour(9))},
                  {"-k", test_support::ppm_of_colours(1, 1, colour(7))}},
                 {"a.ppm", "--", "-g", "-k"}, {{picture(1, 1, {8}), picture(1, 1, {9}), picture(1, 1, {7})}}},
        Encoding{"NamedColourInHexAfterTheImages", {{"a.ppm", lacking_colour_ppm}}, {"a.ppm", "--transparent=#010203"},
                 {{picture(2, 1, {5, 0})}}},
        Encoding{"NearestColourSaysHowManyPixelsChanged",
                 {{"a.ppm", test_support::ppm_of_colours(3, 1, colours({{6, 250, 185}, colour(3), {6, 249, 185}}))}},
                 {"--nearest", "a.ppm"}, {{picture(3, 1, {5, 3, 5})}}, "a.ppm: 2 pixels mapped to the nearest palette colour\n"},
        // #020202 lies nearest to black, entry 0's colour, and 1,0,12 to the named colour 0,0,12:
        // opaque pixels become the nearest colours that stay opaque, entries 10 and 11.
        Encoding{"NearestColourIsNeverATransparentOne",
                 {{"a.ppm", test_support::ppm_of_colours(2, 1, {2, 2, 2, 1, 0, 12})}}, {"-n", "-t", "0,0,12", "a.ppm"},
                 {{picture(2, 1, {10, 11})}}, "a.ppm: 2 pixels mapped to the nearest palette colour\n", grey_palette()},
        Encoding{"LowestIndexOfASharedColourAndGreysOfPgm",
                 {{"a.ppm", test_support::ppm_of_colours(1, 1, {200, 0, 0})}, {"b.pgm", text("P5\n2 1\n255\n\x80\xff")}},
                 {"a.ppm", "b.pgm"}, {{picture(1, 1, {7}), picture(2, 1, {2, 1})}}, "", grey_palette()},
        Encoding{"BitmapBlackIsEntryZeroWhiteItsIndex", {{"a.pbm", text("P1\n3 2\n1 0 1\n0 0 1\n")}}, {"a.pbm"},
                 {{picture(3, 2, {0, 1, 0, 1, 1, 0})}}, "", grey_palette()},
        Encoding{"SixteenBitSamplesScaleToEightBits",
                 {{"a.ppm", joined(text("P6\n1 1\n65535\n"), Bytes{colour(5)[0], colour(5)[0], colour(5)[1], colour(5)[1],
                                                                    colour(5)[2], colour(5)[2]})}},
                 {"a.ppm"}, {{picture(1, 1, {5})}}},
        Encoding{"TupleTypeNetpbmDoesNotKnowIsReadAsRgbWithoutAlpha",
                 {{"a.pam", joined(text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE SPRITE\nENDHDR\n"),
                                   joined(Bytes(colour(5)), Bytes{0}))}},
                 {"a.pam"}, {{picture(1, 1, {5})}}},
        Encoding{"EveryImageOfANetpbmFileIsAFrame", {{"two.ppm", joined(lacking_colour_ppm, test_support::ppm_of_colours(1, 1, colour(8)))}},
                 {"-t", "1,2,3", "two.ppm"}, {{picture(2, 1, {5, 0}), picture(1, 1, {8})}}},
        Encoding{"StandardInputAmongFiles", {{"a.ppm", test_support::ppm_of_colours(1, 1, colour(8))}}, {"-", "a.ppm"},
                 {{picture(1, 1, {9}), picture(1, 1, {8})}}, "", {}, test_support::ppm_of_colours(1, 1, colour(9))},
        Encoding{"EachDashGStartsAGroupALeadingOneAnEmptyGroup",
                 {{"a.ppm", test_support::ppm_of_colours(1, 1, colour(8))}, {"b.ppm", test_support::ppm_of_colours(1, 1, colour(9))}},
                 {"-g", "a.ppm", "-g", "-g", "b.ppm", "a.ppm"}, {{}, {picture(1, 1, {8})}, {}, {picture(1, 1, {9}), picture(1, 1, {8})}}},
        // In an animation a pixel of the transparent index shows what lies below it, a hole in
        // the first frame, whatever colour it was meant to be: the file is written, and each image
        // that has such pixels of a palette colour that is no transparent one is named.
        Encoding{"AnimationByIndexWithAnotherTransparentIndexIsWrittenWithAWarning",
                 {{"a.gif", test_support::gif_file(2, 1, palette, {whole(2, 1, {5, 6}, 6), whole(2, 1, {6, 7}, 6)})}},
                 {"a.gif"}, {{picture(2, 1, {5, 0}), picture(2, 1, {5, 7})}},
                 hole_warning("a.gif image 0", 6) + hole_warning("a.gif image 1", 6)},
        Encoding{"AnimationByColourWithAPaletteColourTransparentIsWrittenWithAWarning",
                 {{"a.gif", test_support::gif_file(2, 1, colours({colour(5), colour(6)}),
                                                   {whole(2, 1, {0, 1}, 1), whole(2, 1, {1, 0}, 0), whole(2, 1, {0, 0}, 1)})}},
                 {"a.gif"}, {{picture(2, 1, {5, 0}), picture(2, 1, {6, 0}), picture(2, 1, {5, 5})}},
                 hole_warning("a.gif image 0", 6) + hole_warning("a.gif image 1", 5)},
        // spritegif -a marks index 0 transparent; entry 0's colour, a colour the palette lacks
        // and the one named transparent all mean a hole.
        Encoding{"AnimationsWhoseTransparentColourMeansAHoleAnywayAreQuiet",
                 {{"zero.gif", test_support::gif_file(2, 1, palette, {whole(2, 1, {5, 0}, 0), whole(2, 1, {0, 7}, 0)})},
                  {"entry0.gif", test_support::gif_file(2, 1, colours({colour(5), colour(0)}), {whole(2, 1, {0, 1}, 1), whole(2, 1, {1, 1}, 1)})},
                  {"lacked.gif", test_support::gif_file(2, 1, colours({colour(5), {1, 2, 3}}), {whole(2, 1, {0, 1}, 1), whole(2, 1, {1, 1}, 1)})},
                  {"named.gif", test_support::gif_file(2, 1, colours({colour(5), colour(6)}), {whole(2, 1, {0, 1}, 1), whole(2, 1, {1, 1}, 1)})}},
                 {"-t", hex_colour(6), "zero.gif", "entry0.gif", "lacked.gif", "named.gif"},
                 {{picture(2, 1, {5, 0}), picture(2, 1, {5, 7}), picture(2, 1, {5, 0}), picture(2, 1, {5, 0}),
                   picture(2, 1, {5, 0}), picture(2, 1, {5, 0}), picture(2, 1, {5, 0}), picture(2, 1, {5, 0})}}}),
    [](const ::testing::TestParamInfo<Encoding>& test) { return std::string{test.param.name}; });

}  // namespace

namespace {

// These tests need GIFs as other programs write them, with their own colour tables and
// optimisations, where the cases above use files built by gif_file. SetUp asks for the programs
// before each test body.
class EncodeGif : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::require_programs(test_support::netpbm_available() && test_support::program_available("gifsicle"),
                                       "ppmtogif, giftopnm or gifsicle");
    }

    // Encodes the GIF files as a cel file and compares it with the writer's file of the pictures.
    void expect_frames(const std::vector<InputFile>& gifs, const std::vector<Picture>& meant) {
        const ScratchDirectory dir;
        test_support::write_file(dir / "pal", palette);
        std::vector<std::string> arguments{"cel", "pal", "out.cel"};
        for (const InputFile& gif : gifs) {
            test_support::write_file(dir / gif.name, gif.bytes);
            arguments.push_back(gif.name);
        }
        const auto result = test_support::run_spritegif_encode(arguments, dir.path());
        ASSERT_EQ(result.exit_status, 0) << result.standard_error;
        EXPECT_EQ(test_support::read_file(dir / "out.cel"), spritegif::cel_file(meant));
    }
};

TEST_F(EncodeGif, TransparentIndexOfAColourThePaletteLacksIsTransparent) {
    // The second equals sign belongs to the colour: it tells ppmtogif to take exactly this colour
    // and not the closest one in the picture.
    const Bytes gif = test_support::gif_of(lacking_colour_ppm, "-transparent==#010203");
    expect_frames({{"a.gif", gif}}, {picture(2, 1, {5, 0})});
}

// ppmtogif -t 0,0,0 marks the colour nearest to black transparent in a picture without black.
TEST_F(EncodeGif, TransparentIndexOfAPaletteColourKeepsThatColour) {
    const Bytes ppm = test_support::ppm_of_colours(2, 1, colours({colour(5), colour(6)}));
    // A still image is treated differently from an animation here. Entry 6 is marked transparent
    // in the GIF, but as the palette has that colour the pixel is kept as 6, where an animation
    // would make it a hole and warn.
    expect_frames({{"a.gif", test_support::gif_of(ppm, "-transparent==" + hex_colour(6))}}, {picture(2, 1, {5, 6})});
}

// An optimised animation stores the second frame as the one pixel that changed, over the first.
TEST_F(EncodeGif, FramesOfAnOptimisedAnimationAreComposedAsAViewerShowsThem) {
    const Picture first = picture(3, 2, {5, 5, 5, 0, 7, 0});
    // Differs from the first picture in one pixel, at x 1, y 0, so that an optimiser can store the
    // second frame as a 1 x 1 image.
    const Picture second = picture(3, 2, {5, 9, 5, 0, 7, 0});
    const ScratchDirectory dir;
    test_support::write_file(dir / "0.gif", test_support::gif_of(test_support::pam_of(first, palette)));
    test_support::write_file(dir / "1.gif", test_support::gif_of(test_support::pam_of(second, palette)));
    // The shell changes into the scratch directory first, so the plain file names and the
    // redirection land there. The quotes keep a path with spaces in one piece.
    const std::string merge = "cd '" + dir.path().string() + "' && gifsicle -O2 0.gif 1.gif > both.gif";
    ASSERT_EQ(std::system(merge.c_str()), 0);
    // Checks the premise of the test. If gifsicle had stored the second frame whole, the
    // comparison would pass without any composing by the encoder.
    ASSERT_EQ(std::system(("gifsicle --info '" + (dir / "both.gif").string() + "' | grep -q 'image #1 1x1'").c_str()), 0)
        << "gifsicle stored the second frame whole";
    // The helper works in a scratch directory of its own, so the merged file is handed over as
    // bytes and not by its path.
    expect_frames({{"both.gif", test_support::read_file(dir / "both.gif")}}, {first, second});
}

}  // namespace

namespace {

// giflib, which read the encoder's GIFs before, refused a frame of no pixels, or of more than an
// int counts, without a reason of its own: such a frame is drawn or refused, and the line says
// why in words.
TEST(EncodeDamagedImages, AGifFrameThatGiflibRefusesWithoutAReasonStillGetsOne) {
    // The screens are a harmless 2 x 2 and 1 x 1, so it is the frame that gets tested and not the
    // screen size. The first frame is 0 pixels wide and 2 high; the second is 65535 x 65535, that
    // is 4294836225 pixels, where a 32-bit int ends at 2147483647. The literals contain zero bytes
    // and need the s suffix.
    const std::pair<const char*, std::string> gifs[] = {
        {"no pixels", "GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                      ",\x00\x00\x00\x00\x00\x00\x02\x00\x00\x02\x02\x44\x01\x00;"s},
        {"more pixels than an int counts", "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                                           ",\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x44\x01\x00;"s},
    };
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", palette);
    for (const auto& [name, gif] : gifs) {
        SCOPED_TRACE(name);
        test_support::write_file(dir / "in.gif", text(gif));
        const auto result = test_support::run_spritegif_encode({"cel", "pal", "out.cel", "in.gif"}, dir.path());
        const auto lines = std::count(result.standard_error.begin(), result.standard_error.end(), '\n');
        const bool written = std::filesystem::exists(dir / "out.cel");
        // Drawing the frame and refusing it are both accepted, but status, number of lines and
        // presence of the file must agree with each other.
        EXPECT_TRUE((result.exit_status == 0 && lines == 0 && written) || (result.exit_status == 1 && lines == 1 && !written))
            << result.standard_error;
        // Some C libraries print a null string as "(null)", which is how a missing reason from an
        // image library would show in the line.
        EXPECT_EQ(result.standard_error.find("(null)"), std::string::npos) << result.standard_error;
        // Without this, a file written for the first GIF would count as written for the second.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(dir / "out.cel");
    }
}

// Every byte of the first part of each image, set to a few other values, must end in one of the
// two ways: the file is written and nothing said, or one line, status 1 and no file. Under the
// sanitizers this catches reads beyond what the libraries hand back.
TEST(EncodeDamagedImages, EveryChangedByteEndsWithTheFileOrOneLine) {
    const Picture sprite = picture(4, 3, {0, 5, 5, 0, 7, 0, 0, 7, 9, 9, 9, 9});
    // The images cover the different readers and sample depths. Their names serve just to label a
    // failure: the bytes are written to a file called "in", so the format has to be recognised
    // from the content.
    std::vector<InputFile> images{
        {"a.pam", test_support::pam_of(sprite, palette)},
        {"a.ppm", test_support::ppm_of_colours(2, 1, colours({colour(5), colour(6)}))},
        {"a.pgm", text("P5\n2 2\n255\n\x80\xff\x80\xff")},
        {"a.pbm", text("P4\n9 2\n\xff\x80\x01\x00"s)},
        {"a.pgm16", text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x12\x34\xff\xff\x00\x00\x00\x00"s)},
        {"a.png", test_support::png_of({4, 3, 3, 8, sprite.pixels, Bytes(palette.begin(), palette.begin() + 30), {}})},
        {"b.png", test_support::png_of({2, 1, 6, 16, Bytes(16, 0x80), {}, {}})},
        {"a.gif89", test_support::gif_file(4, 3, palette, {{1, 0, 3, 3, {5, 6, 7, 8, 9, 1, 2, 3, 4}, 2, 3, {}}})},
    };
    // This one is made by an outside program, so it joins the list only where netpbm is installed.
    // It comes last, which leaves the numbering of the other cases the same with and without it.
    if (test_support::netpbm_available()) images.push_back({"a.gif", test_support::gif_of(test_support::pam_of(sprite, palette))});
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", palette);
    // Each place costs three runs of the program, so an image needs at most 192. Shorter images
    // are changed over their whole length.
    constexpr std::size_t bytes_changed = 64;
    // The shard picks a part of the combinations, so that several processes can split the work.
    test_support::CaseShard shard;
    for (const InputFile& image : images)
        for (std::size_t place = 0; place < std::min(bytes_changed, image.bytes.size()); ++place)
            for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(image.bytes[place] + 1)}) {
                // The shard has to be asked exactly once for each combination, before anything
                // else can skip it, or the shards would no longer count the same cases.
                if (!shard.takes_next()) continue;
                // A fresh copy for each value keeps the damage to a single byte, so the place and
                // value in a failure message are enough to repeat it.
                Bytes damaged = image.bytes;
                damaged[place] = value;
                test_support::write_file(dir / "in", damaged);
                const auto result = test_support::run_spritegif_encode({"cel", "pal", "out.cel", "in"}, dir.path());
                const auto lines = std::count(result.standard_error.begin(), result.standard_error.end(), '\n');
                const bool written = std::filesystem::exists(dir / "out.cel");
                // A file written together with a message counts as a failure here, so no image may
                // be chosen that draws a warning while intact.
                const bool clean = (result.exit_status == 0 && lines == 0 && written) ||
                                   (result.exit_status == 1 && lines == 1 && !written);
                // The braces turn the byte into an int, as a stream would otherwise print it as a
                // character.
                EXPECT_TRUE(clean) << image.name << ", byte " << place << " set to " << int{value} << ": status "
                                   << result.exit_status << "\n" << result.standard_error;
                // The next run must start without an output, or a refusal after a success would
                // look as if it had written the file.
                std::filesystem::remove(dir / "out.cel");
            }
}

}  // namespace

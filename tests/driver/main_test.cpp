/*
 * Runs the built spritegif program as a child process and checks what a caller can see of it: the
 * exit status, the text on the two standard streams and the files in its working directory. A test
 * writes a palette and a sprite into a scratch directory, starts the program there and compares
 * whole messages and sorted listings, so an extra word or a stray file fails it. The
 * three-argument form's output goes through a recording converter that keeps the PPM, which lets
 * the palette test read pixels. Tests share no directory, but the rows of one table often do.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "support/process.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDirectory;
using Files = std::vector<std::string>;

// Two one-pixel literal runs make a break at offset 1: a frame one pixel wide and two high.
const Bytes two_pixel_column{0x01, 1, 0x01, 2};
// Ends in a newline so that tests can join it: a run with two frames is expected to print it
// twice, and a run with several images puts "<image>: " before it.
const std::string two_pixel_column_report = "length = 2, width = 1, height = 2\n";

// A scratch directory holding a palette "pal", a one-frame sprite "hero.cel" and a directory "gfx".
struct ConversionInputs {
    // Built before the constructor's body runs, which writes the inputs into it.
    ScratchDirectory dir;
    ConversionInputs() {
        test_support::write_file(dir / "pal", spritegif::distinct_palette());
        test_support::write_file(dir / "hero.cel", test_support::one_frame_file(two_pixel_column));
        fs::create_directory(dir / "gfx");
    }
    // In sorted order, as the listing gives them. The directory "gfx" is left out because the
    // listing is expected to hold files only.
    Files untouched() const { return {"hero.cel", "pal"}; }
};

// The name that the usage lines give the program: as called, on Windows its base name.
std::string program_name() {
#ifdef _WIN32
    // stem() drops the folder and the extension, so "spritegif.exe" is expected as "spritegif".
    return test_support::spritegif_binary().stem().string();
#else
    return test_support::spritegif_binary().string();
#endif
}

// The last row is the subtle one: "cel -i" has fewer than three arguments and does not begin with
// "-", so "-i" is not read as an option and the usage line is the one without [OPTION...].
TEST(CommandLine, TooFewPlainArgumentsGiveUsageWithProgramNameAsInvoked) {
    const ConversionInputs inputs;
    const std::string usage = "usage: " + program_name() + " cel|cow|cl2 palette image\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"none", {}},
        {"one", {"cel"}},
        {"two", {"cel", "pal"}},
        {"two, the second looking like an option", {"cel", "-i"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = test_support::run_spritegif(c.arguments, inputs.dir.path());
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, usage);
        // The rows share one directory, so a file left by one run would also show in the rows
        // after it.
        EXPECT_EQ(inputs.dir.files(), inputs.untouched());
    }
}

// Exactly three arguments, the first not beginning with "-", are the three-argument form; a
// first one that begins with "-", or four or more, the form with options; fewer the usage line.
// Each form shows itself in its lines: the three-argument form's name no file.
TEST(CommandLine, ArgumentListsPickTheForm) {
    const ConversionInputs inputs;
    // The form cannot be seen from outside. It only sets the expected status and whether standard
    // output holds the help; the exact message tells the forms with and without options apart.
    enum class Form { three_arguments, with_options, usage, help };
    struct Case {
        std::vector<std::string> arguments;
        Form form;
        std::string message;
    };
    // The reason is asked of the support code instead of being spelled out. It ends the messages
    // of the form with options; those of the three-argument form stop at "can't open image".
    const std::string absent = test_support::missing_file_reason();
    const std::string no_palette_after_cel = "spritegif: give a palette and one image or more after cel\n";
    // Once options are taken out, the first plain argument is the layout word. So "-a cel
    // hero.cel" has hero.cel as its palette and no image, "-l pal hero.cel" has the unknown type
    // "pal", and a lone "-" picks the form with options yet is itself a plain argument, hence
    // "unknown type -". With two images each line begins with the image's name, and the second is
    // tried although the first failed.
    const Case cases[] = {
        {{"cel", "pal", "absent.cel"}, Form::three_arguments, "can't open image\n"},
        {{"cel", "absent.pal", "hero.cel"}, Form::three_arguments, "can't open palette\n"},
        {{"cel", "pal", "-i"}, Form::three_arguments, "can't open image\n"},
        {{"CEL", "pal", "hero.cel"}, Form::three_arguments, "unknown type CEL\n"},
        {{"-i", "cel", "pal"}, Form::with_options, no_palette_after_cel},
        {{"-a", "cel", "hero.cel"}, Form::with_options, no_palette_after_cel},
        {{"-i", "cel", "absent.pal", "hero.cel"}, Form::with_options, "can't open palette absent.pal: " + absent + "\n"},
        {{"-l", "pal", "hero.cel"}, Form::with_options, "unknown type pal\n"},
        {{"-l", "cel", "absent.cel"}, Form::with_options, "can't open image absent.cel: " + absent + "\n"},
        {{"-", "pal", "hero.cel"}, Form::with_options, "unknown type -\n"},
        {{"cel", "pal", "absent.cel", "-i"}, Form::with_options, "can't open image absent.cel: " + absent + "\n"},
        {{"cel", "pal", "absent.cel", "gone.cel"}, Form::with_options,
         "absent.cel: can't open image absent.cel: " + absent + "\ngone.cel: can't open image gone.cel: " + absent + "\n"},
        {{"-h", "pal", "hero.cel"}, Form::help, ""},
        {{"--help", "cel", "pal"}, Form::help, ""},
        {{"cel", "pal"}, Form::usage, "usage: " + program_name() + " cel|cow|cl2 palette image\n"},
        {{"-q"}, Form::usage, "usage: " + program_name() + " [OPTION...] cel|cow|cl2 palette image...\n"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& argument : c.arguments) trace += argument + " ";
        SCOPED_TRACE(trace);
        const auto result = test_support::run_spritegif(c.arguments, inputs.dir.path());
        EXPECT_EQ(result.exit_status, c.form == Form::help ? 0 : 1);
        EXPECT_EQ(result.standard_error, c.message);
        // Compares two truth values, so it works both ways: help must print its usage on standard
        // output, and the other rows must not, since their usage line belongs on standard error.
        EXPECT_EQ(result.standard_output.starts_with("usage: "), c.form == Form::help);
        EXPECT_EQ(inputs.dir.files(), inputs.untouched());
    }
}

// Options may follow the images; "--" ends them.
TEST(CommandLine, OptionsMayFollowTheImages) {
    const ConversionInputs inputs;
    // Without "--" before it, this name would be read as a group of short options beginning with
    // -q.
    test_support::write_file(inputs.dir / "-q.cel", test_support::one_frame_file(two_pixel_column));
    const auto result = test_support::run_spritegif({"cel", "pal", "hero.cel", "-i", "--", "-q.cel"}, inputs.dir.path());
    EXPECT_EQ(result.exit_status, 0);
    // With more than one image each report line carries the image's name, in the order of the
    // command line.
    EXPECT_EQ(result.standard_error, "hero.cel: " + two_pixel_column_report + "-q.cel: " + two_pixel_column_report);
    EXPECT_EQ(inputs.dir.files(), (Files{"-q.cel", "-q.gif", "hero.cel", "hero.gif", "pal"}));
    // Written in process: a GIF, not the recording converter's PPM.
    EXPECT_EQ(test_support::read_file(inputs.dir / "hero.gif").at(0), 'G');
}

// Rows here are refused before anything is converted, so each expects status 1, one line on
// standard error, nothing on standard output and an unchanged directory.
TEST(CommandLine, FormWithOptionsNamesWhatItCannotRead) {
    const ConversionInputs inputs;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;
    };
    // Messages name the short option even when the long one was given: "--format=jpeg" is answered
    // with "-f takes". In "-i cel pal --" the "--" is used up as the end of the options and does
    // not count as an image. With -l no palette is needed, so "-l -- cel" is asked for an image
    // only.
    const Case cases[] = {
        {"unknown option", {"-x", "cel", "pal", "hero.cel"}, "spritegif: unknown option -x\n"},
        {"unknown long option", {"--bogus", "cel", "pal", "hero.cel"}, "spritegif: unknown option --bogus\n"},
        {"missing value", {"-i", "-o"}, "spritegif: -o takes a folder\n"},
        {"unknown option after the images", {"-i", "cel", "pal", "hero.cel", "-x"}, "spritegif: unknown option -x\n"},
        {"-w not a number", {"-w", "24,wide", "cel", "pal", "hero.cel"},
         "spritegif: -w takes a whole number or a list of them, W0,W1,...\n"},
        {"-f of no format", {"--format=jpeg", "cel", "pal", "hero.cel"}, "spritegif: -f takes gif or png\n"},
        {"no image", {"-i", "cel", "pal", "--"}, "spritegif: give a palette and one image or more after cel\n"},
        {"no image to list", {"-l", "--", "cel"}, "spritegif: give one image or more after cel\n"},
        {"nothing but options", {"-i", "-q"}, "usage: " + program_name() + " [OPTION...] cel|cow|cl2 palette image...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = test_support::run_spritegif(c.arguments, inputs.dir.path());
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.message);
        EXPECT_EQ(result.standard_output, "");
        EXPECT_EQ(inputs.dir.files(), inputs.untouched());
    }
}

// Numbers too large for 32 bits are read as the largest; a -j value that is no number says so.
TEST(CommandLine, NumbersPastTheirLimitsAndJobsThatAreNoNumber) {
    const ConversionInputs inputs;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // 4294967296 is 2^32, one more than 32 bits can hold. The width is not cut to 32 bits, as its
    // message repeats 99999999999 in full. In "-j -1" the "-1" is taken as the value of -j, not as
    // an option, so the refusal is about the number. The rows that succeed use -q, which is why
    // their standard error is empty.
    const Case cases[] = {
        {"-j past 32 bits", {"-q", "-j", "4294967296", "cel", "pal", "hero.cel"}, 0, ""},
        {"-j of 20 digits", {"-q", "-j", "99999999999999999999", "cel", "pal", "hero.cel"}, 0, ""},
        {"-w past 32 bits", {"-w", "99999999999", "cel", "pal", "hero.cel"}, 1, "width 99999999999 is over 65535\n"},
        {"-j below 0", {"-j", "-1", "cel", "pal", "hero.cel"}, 1,
         "spritegif: -j takes a whole number, 0 for one per core\n"},
        {"-j a word", {"--jobs=all", "cel", "pal", "hero.cel"}, 1,
         "spritegif: -j takes a whole number, 0 for one per core\n"},
    };
    // No listing is compared in this loop, because the rows with status 0 convert hero.cel in the
    // shared directory.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = test_support::run_spritegif(c.arguments, inputs.dir.path());
        EXPECT_EQ(result.exit_status, c.status);
        EXPECT_EQ(result.standard_error, c.message);
    }
}

TEST(CommandLine, HelpListsEveryOptionOnStandardOutput) {
    const ConversionInputs inputs;
    for (const std::string help : {"-h", "--help"}) {
        SCOPED_TRACE(help);
        const auto result = test_support::run_spritegif({help}, inputs.dir.path());
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, "");
        const std::string& text = result.standard_output;
        // The help gives the form with options first and the three-argument form second, and the
        // description must follow at once.
        EXPECT_TRUE(text.starts_with("usage: " + program_name() + " [OPTION...] cel|cow|cl2 palette image...\n   or: " +
                                     program_name() + " cel|cow|cl2 palette image\nConverts "))
            << text;
        // Each string begins with a newline and ends with a space, so an option counts only where
        // it starts its own line at the right column and is written whole; a mention inside a
        // sentence does not match.
        for (const char* option : {"\n  -i, --in-process ", "\n  -a, --animate ", "\n  -f, --format=gif|png ",
                                   "\n      --anchor=bottom|top ", "\n      --delay=CS ", "\n  -j, --jobs=N ",
                                   "\n  -o, --output=DIR ", "\n  -r, --recursive ", "\n  -w, --width=W[,W...] ",
                                   "\n  -l, --list ", "\n      --json ", "\n  -s, --sheet ", "\n      --padding=N ",
                                   "\n      --trim ", "\n  -q, --quiet ", "\n      --no-clobber ", "\n  -h, --help ", "\n      --version ", "\n      -- "})
            EXPECT_NE(text.find(option), std::string::npos) << option;
        EXPECT_NE(text.find("(0: one per core, 64 at most)\n"), std::string::npos);
        EXPECT_NE(text.find("Exactly three arguments, the first not beginning with -, are the three-argument form"),
                  std::string::npos);
        EXPECT_NE(text.find("ppmtogif, which must be on PATH"), std::string::npos);
        // Counts the lines of the help text, so a line added to or taken from it must be matched
        // here, along with the list of options above.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 28);
        EXPECT_EQ(inputs.dir.files(), inputs.untouched());
    }
}

TEST(CommandLine, VersionIsTheProjectVersion) {
    const ConversionInputs inputs;
    const auto result = test_support::run_spritegif({"--version"}, inputs.dir.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "");
    // The compiler joins the three strings into one, so SPRITEGIF_VERSION must be a string
    // literal.
    EXPECT_EQ(result.standard_output, "spritegif " SPRITEGIF_VERSION "\n");
}

// Output is usually buffered, so a failed write may come to light only at the flush. The program
// has to check for that before it exits, or it would report success with nothing printed.
TEST(CommandLine, HelpAndVersionFailWhenStandardOutputCannotTakeThem) {
#ifdef _WIN32
    // Returns from the test, so nothing below runs on Windows.
    GTEST_SKIP() << "no full device";
#endif
    const ConversionInputs inputs;
    for (const std::string option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // Started through run_process because standard output has to go to /dev/full, a Linux
        // device on which each write fails for lack of space.
        const auto result = test_support::run_process({test_support::spritegif_binary().string(), option}, {},
                                                      inputs.dir.path(), "/dev/full");
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, "can't write standard output: No space left on device\n");
    }
}

// With no option at all, the form with options converts as the three-argument form does.
TEST(CommandLine, FormWithOptionsConvertsAsTheThreeArgumentForm) {
    const ConversionInputs inputs;
    // The leading "--" makes four arguments and begins with "-", which picks the form with
    // options. It is then used up, leaving the same three words that the other form takes.
    const auto result = test_support::run_spritegif({"--", "cel", "pal", "hero.cel"}, inputs.dir.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, two_pixel_column_report);
    EXPECT_EQ(inputs.dir.files(), (Files{"hero.cel", "hero.gif", "pal"}));
}

// Rows with two faults show which one is reported: with both "CEL" and "absent.pal" wrong, the
// palette is named. The keyword is judged last, once both files could be opened.
TEST(CommandLine, ErrorsComeInTheOrderPaletteImageKeyword) {
    const ConversionInputs inputs;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    // On Linux a directory can be opened for reading and fails only when read, so the two rows
    // with "gfx" need the program to notice this and still give the message for a file that can't
    // be opened.
    const Case cases[] = {
        {"missing palette, wrong keyword", {"CEL", "absent.pal", "hero.cel"}, "can't open palette\n"},
        {"missing palette, missing image", {"cel", "absent.pal", "absent.cel"}, "can't open palette\n"},
        {"palette is a directory", {"cel", "gfx", "hero.cel"}, "can't open palette\n"},
        {"missing image, wrong keyword", {"CEL", "pal", "absent.cel"}, "can't open image\n"},
        {"image is a directory", {"cel", "pal", "gfx"}, "can't open image\n"},
        {"both files present, wrong keyword", {"CEL", "pal", "hero.cel"}, "unknown type CEL\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = test_support::run_spritegif(c.arguments, inputs.dir.path());
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.message);
        EXPECT_EQ(inputs.dir.files(), inputs.untouched());
    }
}

TEST(CommandLine, KeywordMatchesOnlyWholeAndInLowerCase) {
    const ConversionInputs inputs;
    // "cels" and "ce" rule out comparing only a beginning, from either side, and "cel " shows that
    // blanks are not trimmed.
    for (const std::string keyword : {"CEL", "Cel", "cels", "ce", "cel ", ""}) {
        SCOPED_TRACE("keyword '" + keyword + "'");
        const auto result = test_support::run_spritegif({keyword, "pal", "hero.cel"}, inputs.dir.path());
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, "unknown type " + keyword + "\n");
        EXPECT_EQ(inputs.dir.files(), inputs.untouched());
    }
}

// The file is named .cl2 but holds the bytes used for "cel" elsewhere. It converts because the
// keyword, not the extension, picks the layout; the extension is merely cut off to name the
// output.
TEST(CommandLine, KeywordAloneDecidesTheLayout) {
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", spritegif::distinct_palette());
    test_support::write_file(dir / "hero.cl2", test_support::one_frame_file(two_pixel_column));

    const auto result = test_support::run_spritegif({"cel", "pal", "hero.cl2"}, dir.path());

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, two_pixel_column_report);
    EXPECT_EQ(dir.files(), (Files{"hero.cl2", "hero.gif", "pal"}));
}

// The frame of two_pixel_column is index 1 below index 2; the GIF shows it top row first.
TEST(Palette, ShortFilesArePaddedWithBlackAndOnlyTheFirst768BytesCount) {
    Bytes long_palette = spritegif::distinct_palette();
    // 768 bytes are 256 entries of three. The 232 filler bytes after them must change nothing, so
    // this row expects the same colours as the one of exactly 768 bytes.
    long_palette.resize(1000, 0xEE);
    struct Case {
        const char* name;
        Bytes file;
        Bytes entries_1_and_2;  // red, green, blue of entry 1, then of entry 2
    };
    // Entry n starts at byte 3n, so entry 1 is bytes 3 to 5. In the five-byte file these are 0x41,
    // 0x42 and a missing blue, which reads as 0; entry 2 is missing altogether and is black.
    const Case cases[] = {
        {"empty", {}, {0, 0, 0, 0, 0, 0}},
        {"five bytes, entry 1 cut short", {9, 9, 9, 0x41, 0x42}, {0x41, 0x42, 0, 0, 0, 0}},
        {"exactly 768 bytes", spritegif::distinct_palette(), {1, 254, 37, 2, 253, 74}},
        {"1000 bytes", long_palette, {1, 254, 37, 2, 253, 74}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory dir;
        test_support::write_file(dir / "pal", c.file);
        test_support::write_file(dir / "hero.cel", test_support::one_frame_file(two_pixel_column));

        const auto result = test_support::run_spritegif({"cel", "pal", "hero.cel"}, dir.path());

        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, two_pixel_column_report);
        const Bytes& rgb = c.entries_1_and_2;
        // The top pixel has index 2, so the colour of entry 2 (rgb[3] to rgb[5]) comes before that
        // of entry 1.
        const Bytes ppm_body{rgb[3], rgb[4], rgb[5], rgb[0], rgb[1], rgb[2]};
        // The PPM header: type P6, width 1, height 2 and 255 as the largest value, then three
        // bytes for each pixel.
        Bytes expected{'P', '6', '\n', '1', ' ', '2', '\n', '2', '5', '5', '\n'};
        expected.insert(expected.end(), ppm_body.begin(), ppm_body.end());
        EXPECT_EQ(test_support::read_file(dir / "hero.gif"), expected);
    }
}

TEST(BaseName, IsTheImagePathWithoutItsLastFourCharacters) {
    struct Case {
        const char* image;
        const char* gif;
    };
    // The cut counts characters of the whole path and does not look for a dot: "sprite" has six
    // and keeps "sp", while "gfx/.cel" has eight and keeps "gfx/".
    const Case cases[] = {
        {"hero.cel", "hero.gif"},
        {"gfx/hero.cel", "gfx/hero.gif"},  // the outputs land beside the sprite file
        {"sprite", "sp.gif"},              // no extension is required
        {"hero.cel.bak", "hero.cel.gif"},  // the last four characters, whatever they are
        {"gfx/.cel", "gfx/.gif"},
        {"hero", ".gif"},  // exactly four: empty
        {"abc", ".gif"},   // shorter: empty as well
        {"x", ".gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // A fresh directory for each row, since several rows write the same ".gif" and a leftover
        // would hide a missing output.
        const ScratchDirectory dir;
        fs::create_directory(dir / "gfx");
        test_support::write_file(dir / "pal", spritegif::distinct_palette());
        test_support::write_file(dir / c.image, test_support::one_frame_file(two_pixel_column));

        const auto result = test_support::run_spritegif({"cel", "pal", c.image}, dir.path());

        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, two_pixel_column_report);
        Files expected{"pal", c.image, c.gif};
        // The listing is sorted, and where the names fall depends on the row: ".gif" comes before
        // "abc", but "hero.gif" after "hero.cel".
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.files(), expected);
    }
}

// Names have no length limit of their own: only the file system refuses a name.
TEST(BaseName, PathsLongerThan1023CharactersAreKeptWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "the test's own directory walk stops at the system's 260-character paths";
#endif
    const ScratchDirectory dir;
    fs::path deep;
    // Seven folders, 'a' to 'g', of 200 characters each: with the separators and "/hero" the stem
    // has 7 * 200 + 6 + 5 = 1411 characters. Each single name stays below the 255 that common file
    // systems allow.
    for (char level = 'a'; level < 'h'; ++level) deep /= std::string(200, level);
    fs::create_directories(dir.path() / deep);
    const std::string stem = (deep / "hero").string();
    // Guards the test itself: with fewer or shorter folders it would pass without reaching the
    // length it is about.
    ASSERT_GT(stem.size(), 1023u);
    test_support::write_file(dir / "pal", spritegif::distinct_palette());
    // Two frames bring out the numbered GIFs and the batch file, so the long stem is checked in
    // each kind of output name.
    test_support::write_file(dir / (stem + ".cel"),
                             spritegif::frame_directory_with_frames({two_pixel_column, two_pixel_column}, true));

    const auto result = test_support::run_spritegif({"cel", "pal", stem + ".cel"}, dir.path());

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, two_pixel_column_report + two_pixel_column_report);
    // '.' sorts before '_', so the .bat and .cel come before the numbered files. The joined GIF is
    // not there, as the batch file only holds the command that would make it.
    EXPECT_EQ(dir.files(), (Files{stem + ".bat", stem + ".cel", stem + "_000.gif", stem + "_001.gif", "pal"}));
    EXPECT_TRUE(test_support::read_text(dir / (stem + ".bat"))
                    .starts_with("gifmerge -0,0,0 -20 -l0 " + stem + "_000.gif " + stem + "_001.gif > " + stem + ".gif\r\n"));
}

}  // namespace

/*
 * Calls parse_command_line directly and checks the form it picks, the refusal line and the options
 * it fills in, without starting the program or touching a file. A helper puts the program's name
 * before the arguments of a row; the expected options start from one common command line and are
 * changed by the row's own function, then compared field by field. The parses share one process,
 * so state that the parser keeps between calls could leak from row to row, which the last test
 * checks on purpose.
 */
#include "driver/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using spritegif::CommandLineForm;
using spritegif::Options;

// The parser expects the program's name first, as main receives it; without it "cel" would be
// taken for the name and lost. The list is taken by value, so the row it came from stays as it
// was.
std::vector<std::string> command(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "spritegif");
    return arguments;
}

// The run that "cel pal hero.cel" after the given changes stands for.
Options run_of(void (*change)(Options&)) {
    // Fields not set here keep the defaults of Options, so a changed default changes what these
    // tests expect.
    Options options;
    options.layout = "cel";
    options.palette = "pal";
    options.images = {"hero.cel"};
    // Runs last so that it can replace the values above, such as the palette or the images. As a
    // plain function pointer, it accepts only lambdas that capture nothing.
    change(options);
    return options;
}

// Compares one field at a time, so a failure names the field that differs. A field added to
// Options must be added here too, or a wrong value in it goes unnoticed. The checks do not stop at
// the first difference.
void expect_same(const Options& actual, const Options& expected) {
    EXPECT_EQ(actual.in_process, expected.in_process);
    EXPECT_EQ(actual.animate, expected.animate);
    EXPECT_EQ(actual.jobs, expected.jobs);
    EXPECT_EQ(actual.output_directory, expected.output_directory);
    EXPECT_EQ(actual.widths, expected.widths);
    EXPECT_EQ(actual.format, expected.format);
    EXPECT_EQ(actual.anchor, expected.anchor);
    EXPECT_EQ(actual.delay, expected.delay);
    EXPECT_EQ(actual.list, expected.list);
    EXPECT_EQ(actual.json, expected.json);
    EXPECT_EQ(actual.quiet, expected.quiet);
    EXPECT_EQ(actual.recursive, expected.recursive);
    EXPECT_EQ(actual.sheet, expected.sheet);
    EXPECT_EQ(actual.padding, expected.padding);
    EXPECT_EQ(actual.trim, expected.trim);
    EXPECT_EQ(actual.layout, expected.layout);
    EXPECT_EQ(actual.palette, expected.palette);
    EXPECT_EQ(actual.images, expected.images);
}

TEST(ParseCommandLine, PicksTheForm) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        CommandLineForm form;
        // Rows that leave this out expect an empty refusal, so a line set for a form other than
        // refused also fails.
        std::string refusal = "";  // the line of a refused command line
    };
    // The scan goes from left to right and the first option that settles the form ends it: "-h
    // --bogus" is help, "--bogus -h" is refused, and "--version -h" is version. In "-qx" the q is
    // accepted and only x is named. Long options may be shortened, but "--j" fits both --jobs and
    // --json. In "-o -- cel pal -x.cel" the "--" is the folder, so options go on and -x is
    // unknown. After a real "--", "-h" is a plain argument and becomes the layout word. A padding
    // of 8193 is one past the limit.
    const Case cases[] = {
        {"three arguments", {"cel", "pal", "hero.cel"}, CommandLineForm::three_arguments},
        {"three arguments, the last looking like an option", {"cel", "pal", "-i"}, CommandLineForm::three_arguments},
        {"three arguments, the first an option", {"-i", "cel", "pal"}, CommandLineForm::refused,
         "spritegif: give a palette and one image or more after cel\n"},
        {"three arguments, the first asking for help", {"-h", "cel", "pal"}, CommandLineForm::help},
        {"none", {}, CommandLineForm::usage},
        {"one", {"cel"}, CommandLineForm::usage},
        {"two", {"cel", "pal"}, CommandLineForm::usage},
        {"two, the second looking like an option", {"cel", "-i"}, CommandLineForm::usage},
        {"four, no option", {"cel", "pal", "a.cel", "b.cel"}, CommandLineForm::with_options},
        {"four, an option last", {"cel", "pal", "hero.cel", "-i"}, CommandLineForm::with_options},
        {"one option alone", {"-i"}, CommandLineForm::usage_with_options},
        {"no image", {"-i", "cel"}, CommandLineForm::refused, "spritegif: give a palette and one image or more after cel\n"},
        {"no image to list", {"-l", "cow"}, CommandLineForm::refused, "spritegif: give one image or more after cow\n"},
        {"no palette or image after --", {"--", "cel"}, CommandLineForm::refused,
         "spritegif: give a palette and one image or more after cel\n"},
        {"a lone -", {"-", "cel", "pal", "hero.cel"}, CommandLineForm::with_options},
        {"unknown short option", {"-x", "cel", "pal", "hero.cel"}, CommandLineForm::refused, "spritegif: unknown option -x\n"},
        {"unknown short option in a group", {"-qx", "cel", "pal", "hero.cel"}, CommandLineForm::refused,
         "spritegif: unknown option -x\n"},
        {"unknown long option", {"--bogus=1", "cel", "pal", "hero.cel"}, CommandLineForm::refused,
         "spritegif: unknown option --bogus\n"},
        {"a long option's beginning that two share", {"--j", "cel", "pal", "hero.cel"}, CommandLineForm::refused,
         "spritegif: ambiguous option --j (--jobs, --json)\n"},
        {"value given to a flag", {"--quiet=yes", "cel", "pal", "hero.cel"}, CommandLineForm::refused,
         "spritegif: --quiet takes no value\n"},
        {"missing value", {"-q", "-o"}, CommandLineForm::refused, "spritegif: -o takes a folder\n"},
        {"missing value of a long option", {"-i", "--jobs"}, CommandLineForm::refused,
         "spritegif: -j takes a whole number, 0 for one per core\n"},
        {"unknown option after the images", {"-i", "cel", "pal", "hero.cel", "-x"}, CommandLineForm::refused,
         "spritegif: unknown option -x\n"},
        {"-- as -o's value ends nothing", {"-o", "--", "cel", "pal", "-x.cel"}, CommandLineForm::refused,
         "spritegif: unknown option -x\n"},
        {"-h", {"-h"}, CommandLineForm::help},
        {"--help among others", {"-i", "--help", "cel", "pal", "hero.cel"}, CommandLineForm::help},
        {"--help after the images", {"cel", "pal", "hero.cel", "--help"}, CommandLineForm::help},
        {"-h in a group", {"-qh"}, CommandLineForm::help},
        {"-h before an unknown option", {"-h", "--bogus"}, CommandLineForm::help},
        {"an unknown option before -h", {"--bogus", "-h"}, CommandLineForm::refused, "spritegif: unknown option --bogus\n"},
        {"--version", {"--version"}, CommandLineForm::version},
        {"--version before -h", {"--version", "-h"}, CommandLineForm::version},
        {"-h after --", {"--", "-h"}, CommandLineForm::refused, "spritegif: give a palette and one image or more after -h\n"},
        {"-s with -i", {"-s", "-i", "cel", "pal", "hero.cel"}, CommandLineForm::refused, "spritegif: -s does not go with -i\n"},
        {"-s with -f gif", {"-s", "-f", "gif", "cel", "pal", "hero.cel"}, CommandLineForm::refused,
         "spritegif: -s does not go with -f gif\n"},
        {"-a with -s", {"-a", "-s", "cel", "pal", "hero.cel"}, CommandLineForm::refused, "spritegif: -s does not go with -a\n"},
        {"--padding without -s", {"--padding=2", "cel", "pal", "hero.cel"}, CommandLineForm::refused,
         "spritegif: --padding goes with -s only\n"},
        {"--trim without -s", {"-i", "--trim", "cel", "pal", "hero.cel"}, CommandLineForm::refused,
         "spritegif: --trim goes with -s only\n"},
        {"--padding wider than a sheet's row", {"-s", "--padding=8193", "cel", "pal", "hero.cel"}, CommandLineForm::refused,
         "spritegif: --padding takes a whole number from 0 to 8192\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called without catching anything: a bad command line is expected to come back as a form
        // and a refusal line, not as an exception.
        const auto command_line = spritegif::parse_command_line(command(c.arguments));
        EXPECT_EQ(command_line.form, c.form);
        EXPECT_EQ(command_line.refusal, c.refusal);
    }
}

TEST(ParseCommandLine, ReadsTheOptions) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // The whole set of options expected, not just the one under test, so an option that also
        // changes another field is caught.
        Options options;
    };
    // Some options bring others with them: -a, -s and -f png set in_process, and -s also sets the
    // format to png. Limits differ by type: -j stops at 4294967295 (2^32 - 1), while widths keep
    // 4294967296 and stop at 18446744073709551615 (2^64 - 1). A repeated option replaces the
    // earlier value, so "-w 3,4 -w5" leaves only 5. Widths such as 0 or 70000 and the layout word
    // "CEL" pass here, as the parser does not judge them. With -l, one argument after the layout
    // word is the image and the palette stays empty; with two, the first is the palette.
    const Case cases[] = {
        {"no options after --", {"--", "cel", "pal", "hero.cel"}, run_of([](Options&) {})},
        {"-i", {"-i", "cel", "pal", "hero.cel"}, run_of([](Options& o) { o.in_process = true; })},
        {"-a implies -i", {"-a", "cel", "pal", "hero.cel"}, run_of([](Options& o) { o.animate = o.in_process = true; })},
        {"-i -a is -a", {"-i", "-a", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.animate = o.in_process = true; })},
        {"long forms", {"--in-process", "--list", "--quiet", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.in_process = o.list = o.quiet = true; })},
        {"a group of flags", {"-lqa", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.list = o.quiet = o.animate = o.in_process = true; })},
        {"-j apart", {"-j", "8", "cel", "pal", "hero.cel"}, run_of([](Options& o) { o.jobs = 8; })},
        {"-j joined, 0 for one per core", {"-j0", "cel", "pal", "hero.cel"}, run_of([](Options& o) { o.jobs = 0; })},
        {"--jobs=, leading zeros", {"--jobs=007", "cel", "pal", "hero.cel"}, run_of([](Options& o) { o.jobs = 7; })},
        {"the largest -j", {"-j", "4294967295", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.jobs = 4294967295u; })},
        {"-j past 32 bits, taken as the largest", {"-j", "99999999999999999999", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.jobs = 4294967295u; })},
        {"-w past 32 bits", {"-w", "8,4294967296", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.widths = {8, 4294967296u}; })},
        {"-w past 64 bits, taken as the largest", {"-w", "99999999999999999999", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.widths = {18446744073709551615u}; })},
        {"-o", {"-o", "out", "cel", "pal", "hero.cel"}, run_of([](Options& o) { o.output_directory = "out"; })},
        {"--output= with a folder that begins with -", {"--output=-out", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.output_directory = "-out"; })},
        {"-o takes -- as its value", {"-o", "--", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.output_directory = "--"; })},
        {"-w", {"-w", "24", "cel", "pal", "hero.cel"}, run_of([](Options& o) { o.widths = {24}; })},
        {"a list of widths, checked later", {"--width=24,0,70000", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.widths = {24, 0, 70000}; })},
        {"the last -w counts", {"-w", "3,4", "-w5", "cel", "pal", "hero.cel"}, run_of([](Options& o) { o.widths = {5}; })},
        {"several images", {"-q", "cel", "pal", "a.cel", "b.cel"},
         run_of([](Options& o) { o.quiet = true, o.images = {"a.cel", "b.cel"}; })},
        {"images that begin with - after --", {"-i", "--", "cel", "-pal", "-a.cel", "--"},
         run_of([](Options& o) { o.in_process = true, o.palette = "-pal", o.images = {"-a.cel", "--"}; })},
        {"-s implies -i", {"-s", "cel", "pal", "hero.cel"}, run_of([](Options& o) { o.sheet = o.in_process = true, o.format = spritegif::OutputFormat::png; })},
        {"a sheet's settings", {"-f", "png", "--sheet", "--padding=0", "--trim", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.sheet = o.in_process = o.trim = true, o.padding = 0, o.format = spritegif::OutputFormat::png; })},
        {"the widest padding", {"-s", "--padding", "8192", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.sheet = o.in_process = true, o.padding = 8192, o.format = spritegif::OutputFormat::png; })},
        {"-f png implies -i", {"-f", "png", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.format = spritegif::OutputFormat::png, o.in_process = true; })},
        {"--format=png with -a", {"-a", "--format=png", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.format = spritegif::OutputFormat::png, o.animate = o.in_process = true; })},
        {"-f gif is the default", {"-fgif", "cel", "pal", "hero.cel"}, run_of([](Options&) {})},
        {"--anchor=top, --delay", {"--anchor=top", "--delay", "7", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.anchor = spritegif::FrameAnchor::top, o.delay = 7; })},
        {"the longest delay, and back to the bottom", {"--delay=65535", "--anchor=top", "--anchor=bottom", "cel", "pal", "hero.cel"},
         run_of([](Options& o) { o.delay = 65535; })},
        {"-l --json", {"-l", "--json", "cel", "pal", "hero.cel"}, run_of([](Options& o) { o.list = o.json = true; })},
        {"a layout word that is none, taken as given", {"-i", "CEL", "pal", "hero.cel"},
         run_of([](Options& o) { o.in_process = true, o.layout = "CEL"; })},
        {"options among and after the images", {"cel", "-q", "pal", "hero.cel", "-j2", "--", "-i"},
         run_of([](Options& o) { o.quiet = true, o.jobs = 2, o.images = {"hero.cel", "-i"}; })},
        {"four plain arguments: several images", {"cel", "pal", "a.cel", "b.cel"},
         run_of([](Options& o) { o.images = {"a.cel", "b.cel"}; })},
        {"-l with one argument after the layout word: the image", {"-l", "cel", "hero.cel"},
         run_of([](Options& o) { o.list = true, o.palette = "", o.images = {"hero.cel"}; })},
        {"-l with two: a palette and an image", {"cel", "pal", "hero.cel", "-l"}, run_of([](Options& o) { o.list = true; })},
        {"-r", {"--recursive", "cel", "pal", "hero.cel"}, run_of([](Options& o) { o.recursive = true; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto command_line = spritegif::parse_command_line(command(c.arguments));
        // Ends the test at the first row with another form, as its options would not be worth
        // comparing. The row's name is in the trace.
        ASSERT_EQ(command_line.form, CommandLineForm::with_options);
        expect_same(command_line.options, c.options);
    }
}

TEST(ParseCommandLine, ValuesThatAreNoneOfTheOptionsSayWhatItTakes) {
    // Passes the option and its value as two arguments, so a value such as "-1" also checks that
    // it is taken as the value and not as an option of its own. The rest is a complete command
    // line, which leaves the value as the only cause for refusal.
    const auto refusal = [](const std::string& option, const std::string& value) {
        return spritegif::parse_command_line(command({option, value, "cel", "pal", "hero.cel"})).refusal;
    };
    // Only digits make a number. The C conversion functions would accept several of these,
    // skipping the blank in " 3", taking the signs in "-1" and "+3" and stopping quietly at the
    // point in "1.5", so the parser has to be stricter than they are.
    for (const std::string value : {"", "-1", "+3", " 3", "3 ", "1.5", "0x10", "x"}) {
        SCOPED_TRACE("'" + value + "'");
        EXPECT_EQ(refusal("-j", value), "spritegif: -j takes a whole number, 0 for one per core\n");
        EXPECT_EQ(refusal("-w", value), "spritegif: -w takes a whole number or a list of them, W0,W1,...\n");
    }
    // 65536 is one past the largest delay. Unlike -j, which takes a number too large as its
    // largest, --delay refuses it.
    for (const std::string delay : {"", "-1", "65536", "1.5", "x"}) {
        SCOPED_TRACE("delay '" + delay + "'");
        EXPECT_EQ(refusal("--delay", delay), "spritegif: --delay takes a whole number from 0 to 65535\n");
    }
    // "PNG" shows that case counts. The option is given by its long name, and the message still
    // names -f.
    for (const std::string format : {"jpeg", "PNG", ""}) {
        SCOPED_TRACE("format '" + format + "'");
        EXPECT_EQ(refusal("--format", format), "spritegif: -f takes gif or png\n");
    }
    for (const std::string anchor : {"left", ""}) {
        SCOPED_TRACE("anchor '" + anchor + "'");
        EXPECT_EQ(refusal("--anchor", anchor), "spritegif: --anchor takes bottom or top\n");
    }
    // Written out because the lambda would pass "1" as a separate plain argument; a flag can be
    // given a value only with "=".
    EXPECT_EQ(spritegif::parse_command_line(command({"--json=1", "cel", "pal", "hero.cel"})).refusal,
              "spritegif: --json takes no value\n");
    // One bad item refuses the whole list: an empty one at the end, the start or the middle, a
    // wrong separator, or a word after a good number.
    for (const std::string widths : {"24,", ",24", "24,,32", "24;32", "24,x"}) {
        SCOPED_TRACE("'" + widths + "'");
        EXPECT_EQ(refusal("-w", widths), "spritegif: -w takes a whole number or a list of them, W0,W1,...\n");
    }
}

// getopt keeps its place inside a group of short options between calls; a parse that ended in
// the middle of one must not leave the rest of it to the next parse.
TEST(ParseCommandLine, EachParseStartsAfresh) {
    // Help is settled at the h, which leaves the x of the same group unread. If that place were
    // kept, the next parse would begin with x and be refused as an unknown option.
    ASSERT_EQ(spritegif::parse_command_line(command({"-hx", "cel", "pal", "hero.cel"})).form, CommandLineForm::help);
    const auto command_line = spritegif::parse_command_line(command({"-i", "cel", "pal", "hero.cel"}));
    ASSERT_EQ(command_line.form, CommandLineForm::with_options);
    // Only in_process may be set, so nothing of the earlier command line has carried over into the
    // options.
    expect_same(command_line.options, run_of([](Options& o) { o.in_process = true; }));

    // Now the parse ends by refusal at the second argument, after -i was already accepted and with
    // the plain arguments still unread.
    ASSERT_EQ(spritegif::parse_command_line(command({"-i", "-x", "cel", "pal", "hero.cel"})).form,
              CommandLineForm::refused);
    // Here -q is the first argument. A scan that went on from the place where the refused parse
    // stopped would pass over it and leave quiet false.
    EXPECT_EQ(spritegif::parse_command_line(command({"-q", "cel", "pal", "hero.cel"})).options.quiet, true);
}

}  // namespace

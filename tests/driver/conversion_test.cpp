// The form with options through the built program: several images in one run, names and -o,
// messages that say which file and why, given widths, the listing, and the report lines.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "drawn_picture.hpp"
#include "support/process.hpp"
#include "support/required_programs.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"
#ifndef _WIN32
#include "support/process_control.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using spritegif::Picture;
using test_support::Bytes;
using test_support::Converter;
using test_support::ScratchDirectory;
using Files = std::vector<std::string>;

// The smallest picture most cases need: 63 pixels in rows of 9, so 7 rows. Its size recurs in the
// expected texts below, also in literal ones such as "length = 63, width = 9, height = 7", so a
// change of the drawing means a change of those texts too.
const Picture gem = spritegif::gem_picture();
// The line that a converted gem reports, with its newline. The listing prints the same text after
// the image and the frame number, so the tests use it for both outputs.
const std::string gem_report = test_support::report_line(63, 9, 7);
// Serves twice: as the input file "pal" of the collections, and in the expected PPM bytes, so a
// wrong colour for an index shows up in the comparison.
const Bytes palette = spritegif::distinct_palette();

// A cel frame without runs: "no segs".
const Bytes runless_frame{};

// The system's reason at the end of a message about an absent file. It comes from the helper
// because the wording is not the same on every platform.
const std::string no_such_file = test_support::missing_file_reason();

// A scratch folder with the palette "pal" and the given files (name, bytes), folders made.
struct Collection {
    // The runs take this folder as their working folder, so the relative names in arguments,
    // messages and file lists are all counted from here. A const Collection still lets a test add
    // or remove files in it.
    ScratchDirectory dir;
    // The palette is written first and the given files after it. The names may hold folders, as in
    // "sprites/two.cel", and a file without bytes is allowed and is written as an empty one.
    explicit Collection(const std::vector<std::pair<std::string, Bytes>>& files) {
        test_support::write_file(dir / "pal", palette);
        for (const auto& [name, bytes] : files) {
            // A file cannot be written into a folder that is not there. For a plain name the
            // parent is the scratch folder itself, and create_directories accepts a folder that
            // exists.
            fs::create_directories((dir / name).parent_path());
            test_support::write_file(dir / name, bytes);
        }
    }
    // The recording converter is the default, and what it leaves as the GIF is the PPM stream it
    // was given, so a test can compare pixels with ppm_of. Converter::none shows that a route
    // manages without ppmtogif, or gives the message for its absence.
    test_support::RunResult run(const std::vector<std::string>& arguments, Converter converter = Converter::recording) const {
        return test_support::run_spritegif(arguments, dir.path(), converter);
    }

    // One run of cel images with the options and -j jobs into "out", which the messages name,
    // folders standing in the places of the blocked outputs; "out" is then moved aside to
    // "out_NAME_JOBS". The result and the files written, as named inside that folder.
    std::pair<test_support::RunResult, Files> run_into_out(const std::string& name, const std::vector<std::string>& options,
                                                           const Files& blocked, const std::string& jobs,
                                                           const Files& images, Converter converter) const {
        // The folders have to stand before the run, since a folder in an output's place is what
        // makes the creation of that output fail. Making "out/blocked.gif" makes "out" as well.
        for (const std::string& output : blocked) fs::create_directories(dir / ("out/" + output));
        std::vector<std::string> arguments = options;
        // The order matters to the command line: options first, then the layout word, the palette
        // and the images. The images keep the order of the list, which is the order the messages
        // are expected in.
        arguments.insert(arguments.end(), {"-j", jobs, "-o", "out", "cel", "pal"});
        arguments.insert(arguments.end(), images.begin(), images.end());
        const auto result = run(arguments, converter);
        const std::string out = "out_" + name + "_" + jobs;
        // The next run finds no "out" and writes under the same name again, so its messages can be
        // compared letter for letter with those of this run. Name and jobs together must be new
        // within the collection, or the move would meet the files of an earlier run.
        fs::rename(dir / "out", dir / out);
        Files files;
        // The folder's own name is cut off, so the lists of two runs with different jobs can be
        // equal. The folders that block outputs do not appear, since the listing holds files and
        // not folders.
        for (const std::string& file : dir.files())
            if (file.starts_with(out + "/")) files.push_back(file.substr(out.size() + 1));
        return {result, files};
    }
};

// Builds the expected text of a run over several images by putting the image's name before each
// line. The lines "x\ny\n" of a.cel become "a.cel: x\na.cel: y\n", and an empty text stays empty.
// The text must end in a newline, because a line's end is found by it.
std::string prefixed(const std::string& image, const std::string& lines) {
    std::string text;
    for (std::size_t start = 0; start < lines.size();) {
        // One past the newline, so the piece that is copied includes it and the next line starts
        // right there.
        const std::size_t end = lines.find('\n', start) + 1;
        text += image + ": " + lines.substr(start, end - start);
        start = end;
    }
    return text;
}

// Four images go through one run: one good with two frames, one that fails at its second frame,
// one that is not there and one good with a single frame. The failures make the status 1 but do
// not stop the images after them.
TEST(SeveralImages, EachIsConvertedAsAloneAndEveryFailureNamesItsImage) {
    const Collection collection{{
        {"sprites/two.cel", spritegif::cel_file({gem, gem})},
        {"sprites/half.cel", spritegif::frame_directory_with_frames({spritegif::encode_cel_runs(gem), runless_frame}, true)},
        {"sprites/one.cel", spritegif::cel_file({gem})},
    }};
    // The outputs need a folder of their own here, because the images' folder loses its write
    // permission before the run.
    fs::create_directory(collection.dir / "out");
    const Files images{"sprites/two.cel", "sprites/half.cel", "sprites/missing.cel", "sprites/one.cel"};
    // The images' folder cannot take outputs (unless we are root, which the file list shows).
    fs::permissions(collection.dir / "sprites", fs::perms::owner_read | fs::perms::owner_exec);
    std::vector<std::string> arguments{"-j", "4", "-o", "out", "cel", "pal"};
    arguments.insert(arguments.end(), images.begin(), images.end());

    const auto result = collection.run(arguments);

    EXPECT_EQ(result.exit_status, 1);
    // The lines stand in the order of the command line although four jobs may run at once. The
    // absent image is named twice: by the prefix of a run over several images, and within the
    // message itself.
    EXPECT_EQ(result.standard_error,
              prefixed("sprites/two.cel", gem_report + gem_report) +
                  prefixed("sprites/half.cel", gem_report + "no segs\n") +
                  "sprites/missing.cel: can't open image sprites/missing.cel: " + no_such_file + "\n" +
                  prefixed("sprites/one.cel", gem_report));
    // half.cel keeps the frame made before its failure but gets no script. one.cel has a single
    // frame, so its GIF carries no number and needs no script, while two.cel gets two numbered
    // GIFs and a script.
    EXPECT_EQ(collection.dir.files(),
              (Files{"out/half_000.gif", "out/one.gif", "out/two.bat", "out/two_000.gif", "out/two_001.gif", "pal",
                     "sprites/half.cel", "sprites/one.cel", "sprites/two.cel"}));
    // One run per image makes the same files, byte for byte.
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        fs::create_directories(collection.dir / "alone");
        // The status is not looked at, since half.cel and missing.cel fail here as they did above.
        // What counts is the files they leave in "alone".
        collection.run({"-o", "alone", "cel", "pal", image});
    }
    // The script can be compared too, although the two runs wrote to different folders: with -o it
    // names the GIFs from its own folder, so "out" and "alone" do not occur in it.
    for (const std::string& name : Files{"half_000.gif", "one.gif", "two.bat", "two_000.gif", "two_001.gif"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(test_support::read_file(collection.dir / ("out/" + name)),
                  test_support::read_file(collection.dir / ("alone/" + name)));
    }
    // Entries of a folder without write permission cannot be removed, so the permission is given
    // back before the scratch folder goes out of use.
    fs::permissions(collection.dir / "sprites", fs::perms::owner_all);
}

// Side x side pixels of noise in indices 1 to 255, the last column transparent: a frame that
// takes a while to convert, so that images converted at once end out of their order.
Picture noisy_square(int side) {
    // The side must be small enough for its square to fit an int; 240 gives 57,600 pixels.
    Picture picture{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side * side))};
    // A fixed start makes the same noise in every run of the tests, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (std::size_t k = 0; k < picture.pixels.size(); ++k) {
        // Unsigned arithmetic wraps at 32 bits by definition, which this generator relies on. From
        // the start value the first step gives 3554416254.
        state = state * 1103515245u + 12345u;
        // True for the last place of a row: with side 240 at k = 239, 479 and so on. Without this
        // column nothing in the noise would mark where a row ends, and the tests expect a width of
        // 240 that they do not give.
        const bool edge = static_cast<int>(k % static_cast<std::size_t>(side)) == side - 1;
        // The remainder lies in 0 to 254, and the added 1 keeps the noise off index 0, which is
        // left to the edge. The first state has the upper half 54236, whose remainder by 255 is
        // 176, so the first pixel is 177.
        picture.pixels[k] = edge ? 0 : static_cast<std::uint8_t>(1 + (state >> 16) % 255);
    }
    return picture;
}

// -j spans the images: whichever ends first, the files, the lines and the status are those of
// one image after the other, in each route.
TEST(SeveralImages, AtOnceGiveExactlyWhatOneAfterAnotherGives) {
    // big.cel comes first and holds three noisy frames, so with four jobs the small images after
    // it are likely to end earlier. If lines came out as images end, the comparison with one job
    // would show it.
    const Picture noise = noisy_square(240);
    // Among the good images stand the ways to fail or to be odd: a damaged second frame, an output
    // that cannot be created, and a file of no bytes. The list of images below adds one that does
    // not exist.
    const Collection collection{{
        {"sprites/big.cel", spritegif::cel_file({noise, noise, gem, noise})},
        {"sprites/half.cel", spritegif::frame_directory_with_frames({spritegif::encode_cel_runs(gem), runless_frame}, true)},
        {"sprites/blocked.cel", spritegif::cel_file({gem, noise, gem})},
        {"sprites/two.cel", spritegif::cel_file({gem, gem})},
        {"sprites/empty.cel", {}},
        {"sprites/one.cel", spritegif::cel_file({gem})},
        {"sprites/last.cel", spritegif::cel_file({noise, gem})},
    }};
    const Files images{"sprites/big.cel",   "sprites/half.cel", "sprites/blocked.cel", "sprites/missing.cel",
                       "sprites/two.cel",   "sprites/empty.cel", "sprites/one.cel",    "sprites/last.cel"};
    struct Mode {
        // Also part of the folder's name that run_into_out makes, so the paths of the comparison
        // below are built from it: the mode "-i" with four jobs leaves "out_-i_4".
        const char* name;
        std::vector<std::string> options;
        const char* blocked_gif;  // a folder in its place fails the image in its middle
    };
    // The converter and -i write a file for each frame, so the folder stands in the place of frame
    // 1 of three. With -a the image has one output, blocked.gif, and that is what has to be
    // blocked.
    const Mode modes[] = {
        {"converter", {}, "blocked_001.gif"},
        {"-i", {"-i"}, "blocked_001.gif"},
        {"-a", {"-a"}, "blocked.gif"},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        // Empty options mean the route through ppmtogif, so it alone is given a converter. The
        // other two run without one, which they could not if they called it.
        const auto run_with_jobs = [&](const std::string& jobs) {
            return collection.run_into_out(mode.name, mode.options, {mode.blocked_gif}, jobs, images,
                                           mode.options.empty() ? Converter::recording : Converter::none);
        };

        // The run with one job is the measure; the one with four must match it in status, messages
        // and files. The expected text need not be spelled out in full for that.
        const auto [one, one_files] = run_with_jobs("1");
        const auto [four, four_files] = run_with_jobs("4");

        EXPECT_EQ(one.exit_status, 1);
        // Just the start is fixed here: the first three reports of big.cel, before a line of
        // another image. The rest of the text is covered by the comparison of the two runs.
        EXPECT_TRUE(one.standard_error.starts_with(
            prefixed("sprites/big.cel", test_support::report_line(240 * 240, 240, 240) +
                                            test_support::report_line(240 * 240, 240, 240) + gem_report)))
            << one.standard_error;
        EXPECT_NE(one.standard_error.find("sprites/half.cel: no segs\n"), std::string::npos);
        EXPECT_NE(one.standard_error.find("sprites/missing.cel: can't open image"), std::string::npos);
        // Keeps the comparison from passing on two empty lists. With -a there are four images that
        // succeed with one GIF each: big, two, one and last.
        EXPECT_GE(one_files.size(), 4u);
        EXPECT_EQ(four.exit_status, one.exit_status);
        EXPECT_EQ(four.standard_error, one.standard_error);
        // A fatal check, because the loop below opens the files of both folders by the names of
        // the one list.
        ASSERT_EQ(four_files, one_files);
        for (const std::string& name : one_files) {
            SCOPED_TRACE(name);
            EXPECT_EQ(test_support::read_file(collection.dir / (std::string{"out_"} + mode.name + "_4/" + name)),
                      test_support::read_file(collection.dir / (std::string{"out_"} + mode.name + "_1/" + name)));
        }
    }
}

// Threads enough to walk each image on one while another makes its outputs: failures of several
// images in one run, each at its own place (an output in the middle, a damaged frame after the
// first, no image at all, an output at the start), end their images only, and everything comes
// out as one image after the other makes it.
TEST(SeveralImages, FewImagesOnManyThreadsFailEachInItsPlace) {
    // The noise makes the first frame of three of the images slow, so a thread that walks an
    // image's frames and one that makes its outputs have time to run side by side.
    const Picture noise = noisy_square(240);
    // The failures fall at different places: blocked.cel at its second output, half.cel at its
    // third frame, first.cel at its very first output. The absent image stands between the last
    // two in the list.
    const Collection collection{{
        {"sprites/blocked.cel", spritegif::cel_file({noise, noise, gem, noise})},
        {"sprites/half.cel", spritegif::frame_directory_with_frames(
                                 {spritegif::encode_cel_runs(noise), spritegif::encode_cel_runs(gem), runless_frame}, true)},
        {"sprites/first.cel", spritegif::cel_file({noise, gem})},
    }};
    const Files images{"sprites/blocked.cel", "sprites/half.cel", "sprites/missing.cel", "sprites/first.cel"};
    const std::string noise_report = test_support::report_line(240 * 240, 240, 240);
    // The system's reason for an output whose place a folder holds. It ends the line, hence the
    // newline.
    const std::string in_the_way = test_support::folder_in_the_way_reason() + "\n";
    struct Mode {
        const char* name;
        std::vector<std::string> options;
        Files blocked;  // folders in the outputs' places
        // The full expected lines of blocked.cel, prefix included. They differ by mode, since -i
        // creates an output for each frame and -a one for the whole image.
        std::string blocked_lines;
        // The same for first.cel, whose lines must come last although it is the shortest way to a
        // failure.
        std::string first_lines;
    };
    // A frame's report comes before the failure of its output. With -i blocked.cel therefore
    // reports frames 0 and 1 and then fails at blocked_001.gif, and first.cel reports frame 0
    // alone. With -a both images report two frames before the animation is found to be impossible,
    // so the gem of first.cel has its line there too. Frames after the failure report nothing.
    const Mode modes[] = {
        {"-i", {"-i"}, {"blocked_001.gif", "first_000.gif"},
         prefixed("sprites/blocked.cel", noise_report + noise_report) +
             "sprites/blocked.cel: can't create out/blocked_001.gif: " + in_the_way,
         prefixed("sprites/first.cel", noise_report) + "sprites/first.cel: can't create out/first_000.gif: " + in_the_way},
        {"-a", {"-a"}, {"blocked.gif", "first.gif"},
         prefixed("sprites/blocked.cel", noise_report + noise_report) +
             "sprites/blocked.cel: can't create out/blocked.gif: " + in_the_way,
         prefixed("sprites/first.cel", noise_report + gem_report) +
             "sprites/first.cel: can't create out/first.gif: " + in_the_way},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const auto run_with_jobs = [&](const std::string& jobs) {
            return collection.run_into_out(mode.name, mode.options, mode.blocked, jobs, images, Converter::none);
        };

        // Eight jobs are more than the four images, so some are left over to work within an image.
        // One job again gives the measure.
        const auto [one, one_files] = run_with_jobs("1");
        const auto [eight, eight_files] = run_with_jobs("8");

        EXPECT_EQ(one.exit_status, 1);
        // -i writes the frame files of half.cel before its damaged frame; -a's animation of it
        // is not left behind.
        const std::string half_lines = prefixed("sprites/half.cel", noise_report + gem_report + "no segs\n");
        // Unlike the test above, the whole text is spelled out, so a fault that struck both runs
        // alike would be seen as well. The images stand in the order of the command line.
        EXPECT_EQ(one.standard_error,
                  mode.blocked_lines + half_lines + "sprites/missing.cel: can't open image sprites/missing.cel: " +
                      no_such_file + "\n" + mode.first_lines);
        EXPECT_EQ(eight.exit_status, one.exit_status);
        EXPECT_EQ(eight.standard_error, one.standard_error);
        ASSERT_EQ(eight_files, one_files);
        for (const std::string& name : one_files) {
            SCOPED_TRACE(name);
            EXPECT_EQ(test_support::read_file(collection.dir / (std::string{"out_"} + mode.name + "_8/" + name)),
                      test_support::read_file(collection.dir / (std::string{"out_"} + mode.name + "_1/" + name)));
        }
    }
}

// A failure that would strike every image alike is one line before the first, without a name.
TEST(SeveralImages, AFailureOfEveryImageIsOneLineBeforeTheFirst) {
    // Two images, so that a message repeated for each, or one with an image's name before it,
    // would differ from the expected single line. The cases can share the folder because none of
    // them writes to it.
    const Collection collection{{{"a.cel", spritegif::cel_file({gem})}, {"b.cel", spritegif::cel_file({gem})}}};
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        Converter converter;
        std::string message;
    };
    // The "--" chooses the form with options without setting one. The output folder fails in two
    // ways: "a.cel/gifs" would have to be made inside a file, and "a.cel" exists but is a file.
    // The layout word is compared with its case, so CEL is unknown.
    const Case cases[] = {
        {"no converter", {"--", "cel", "pal", "a.cel", "b.cel"}, Converter::none, "ppmtogif not found on PATH (netpbm)\n"},
        {"no palette", {"--", "cel", "absent.pal", "a.cel", "b.cel"}, Converter::recording,
         "can't open palette absent.pal: " + no_such_file + "\n"},
        {"an output folder that cannot be made", {"-o", "a.cel/gifs", "cel", "pal", "a.cel", "b.cel"}, Converter::recording,
         "can't use output folder a.cel/gifs: " + test_support::not_a_folder_reason() + "\n"},
        {"an output folder that is a file", {"-o", "a.cel", "cel", "pal", "a.cel", "b.cel"}, Converter::recording,
         "can't use output folder a.cel: not a folder\n"},
        {"unknown layout", {"--", "CEL", "pal", "a.cel", "b.cel"}, Converter::recording, "unknown type CEL\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = collection.run(c.arguments, c.converter);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.message);
        // The failure is found before the first output, so the folder still holds its inputs and
        // nothing else.
        EXPECT_EQ(collection.dir.files(), (Files{"a.cel", "b.cel", "pal"}));
    }
}

// Neither "made" nor "made/deeper" exists before the run, and the slash at the end does not change
// the result. The single frame gives a.gif without a number or a script.
TEST(OutputNames, TheOutputFolderIsMadeWithItsParentsWhenMissing) {
    const Collection collection{{{"a.cel", spritegif::cel_file({gem})}}};
    const auto result = collection.run({"-i", "-q", "-o", "made/deeper/", "cel", "pal", "a.cel"});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(collection.dir.files(), (Files{"a.cel", "made/deeper/a.gif", "pal"}));
}

// With -l one argument after the layout word is the image: the listing reads no palette.
TEST(Listing, NeedsNoPalette) {
    const Collection collection{{{"a.cel", spritegif::cel_file({gem})}}};
    const auto without = collection.run({"-l", "cel", "a.cel"});
    // With two arguments after the layout word the first is taken as the palette's place, so the
    // image is the last in both forms and the outputs must be equal.
    const auto with = collection.run({"-l", "cel", "pal", "a.cel"});
    EXPECT_EQ(without.exit_status, 0);
    // The listing goes to standard output; standard error is left to messages, and there are none
    // here.
    EXPECT_EQ(without.standard_error, "");
    EXPECT_EQ(without.standard_output, "a.cel: frame 0: " + gem_report + "a.cel: 1 frame\n");
    EXPECT_EQ(without.standard_output, with.standard_output);
}

TEST(OutputNames, AreTheStemBesideTheImageOrInTheOutputFolder) {
    // The ending .sprite says nothing about the layout: the word "cel" on the command line
    // decides, and the outputs take the stem "hero" whatever the ending is.
    const Collection collection{{{"sprites/hero.sprite", spritegif::cel_file({gem, gem})}}};
    fs::create_directory(collection.dir / "out");

    // Without -o the outputs go beside the image, into "sprites", and not into the folder the run
    // was started in.
    EXPECT_EQ(collection.run({"--", "cel", "pal", "sprites/hero.sprite"}).exit_status, 0);
    EXPECT_EQ(collection.run({"-o", "out", "cel", "pal", "sprites/hero.sprite"}).exit_status, 0);

    EXPECT_EQ(collection.dir.files(),
              (Files{"out/hero.bat", "out/hero_000.gif", "out/hero_001.gif", "pal", "sprites/hero.bat",
                     "sprites/hero.sprite", "sprites/hero_000.gif", "sprites/hero_001.gif"}));
    // The script lies in the output folder and names the files from there.
    EXPECT_EQ(test_support::read_text(collection.dir / "out/hero.bat"),
              "gifmerge -0,0,0 -20 -l0 hero_000.gif hero_001.gif > hero.gif\r\ndel hero_000.gif\r\ndel hero_001.gif\r\n");
#ifndef _WIN32
    // Without -o the script names the GIFs as the command line named the image, folder included,
    // so its names count from the folder of the run and not from the script's own.
    EXPECT_TRUE(test_support::read_text(collection.dir / "sprites/hero.bat")
                    .starts_with("gifmerge -0,0,0 -20 -l0 sprites/hero_000.gif sprites/hero_001.gif > sprites/hero.gif\r\n"));
#endif
}

// The in-process routes take the names, the folder, the widths and the report lines alike.
TEST(OutputNames, AreTheSameForTheInProcessRoutes) {
    // The cow layout has groups, so the outputs carry two numbers, group and frame: the second
    // frame of hero's one group is hero_000_001.gif. The second image has the smallest shape, one
    // group of one frame.
    const Collection collection{{{"sprites/hero.cow", spritegif::cow_file({{gem, gem}})},
                                 {"sprites/gem.sprite", spritegif::cow_file({{gem}})}}};
    fs::create_directory(collection.dir / "frames");
    fs::create_directory(collection.dir / "animations");

    // Both in-process routes get Converter::none, so success also means that ppmtogif was not
    // needed. Each writes into a folder of its own, which lets one file list check both.
    const auto frames = collection.run({"-i", "-o", "frames", "cow", "pal", "sprites/hero.cow", "sprites/gem.sprite"},
                                       Converter::none);
    const auto animations = collection.run(
        {"-a", "-q", "-w", "7", "-o", "animations", "cow", "pal", "sprites/hero.cow", "sprites/gem.sprite"}, Converter::none);

    EXPECT_EQ(frames.exit_status, 0);
    EXPECT_EQ(frames.standard_error, prefixed("sprites/hero.cow", gem_report + gem_report) + prefixed("sprites/gem.sprite", gem_report));
    EXPECT_EQ(test_support::read_text(collection.dir / "frames/hero.bat"),
              "gifmerge -0,0,0 -20 -l0 hero_000_000.gif hero_000_001.gif > hero_000.gif\r\n"
              "del hero_000_000.gif\r\ndel hero_000_001.gif\r\n");
    EXPECT_EQ(animations.exit_status, 0);
    // With -q a run without failures says nothing at all.
    EXPECT_EQ(animations.standard_error, "");
    // In a grouped layout the numbers stay even for one group of one frame: gem gets
    // gem_000_000.gif and a script, where a cel image of one frame would get a plain gem.gif. With
    // -a the group is the unit, so each image has one GIF with the group's number and no script.
    EXPECT_EQ(collection.dir.files(),
              (Files{"animations/gem_000.gif", "animations/hero_000.gif", "frames/gem.bat", "frames/gem_000_000.gif",
                     "frames/hero.bat", "frames/hero_000_000.gif", "frames/hero_000_001.gif", "pal", "sprites/gem.sprite",
                     "sprites/hero.cow"}));
}

// Names are checked against each other before the run writes: two images that would produce the
// same output file would otherwise leave one result in place of two. The table holds pairs that
// clash and pairs that look alike but do not.
TEST(OutputNames, ImagesThatWouldWriteOneNameAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        const char* layout;
        // Written to the folder and then named on the command line in this order, which is also
        // the order of the names in the refusal.
        std::vector<std::pair<std::string, Bytes>> files;
        std::vector<std::string> options;
        // A refused pair must leave the folder as it was; an accepted one must succeed and add
        // files.
        bool refused;
    };
    const Bytes one_frame = spritegif::cel_file({gem});
    const Bytes two_frames = spritegif::cel_file({gem, gem});
    const Bytes three_frames = spritegif::cel_file({gem, gem, gem});
#ifdef _WIN32
    // Windows takes names that differ in case as one file, so hero.gif and HERO.gif clash there.
    constexpr bool case_blind = true;
#else
    // Here the two spellings are expected to be two files, and the pair is accepted.
    constexpr bool case_blind = false;
#endif
    // Two frames of hero.cel make hero_000.gif and hero_001.gif, so hero_000.cel of one frame
    // clashes with the first. With one frame hero.cel makes hero.gif, and the two pass. Numbers
    // have three digits, so hero_01.gif is no frame's name. A merge output is made later by the
    // script and not by the run, so it does not count: three frames each of hero.cel and
    // hero_001.cel pass with -i. With -a a cel image makes one GIF, so hero.gif and hero_001.gif
    // stand side by side.
    const Case cases[] = {
        {"hero.cel of several frames beside hero_000.cel of one", "cel",
         {{"hero.cel", two_frames}, {"hero_000.cel", one_frame}}, {}, true},
        {"hero.cel of one frame beside hero_000.cel of one", "cel",
         {{"hero.cel", one_frame}, {"hero_000.cel", one_frame}}, {}, false},
        {"a frame number past the frames", "cel", {{"hero.cel", two_frames}, {"hero_002.cel", one_frame}}, {}, false},
        {"no number as numbered_name writes it", "cel", {{"hero.cel", two_frames}, {"hero_01.cel", one_frame}}, {}, false},
        {"the same stem", "cel", {{"hero.cel", one_frame}, {"hero.sprite", one_frame}}, {}, true},
        {"one image twice", "cel", {{"hero.cel", one_frame}, {"hero.cel", one_frame}}, {}, true},
        {"one stem in two folders", "cel", {{"a/hero.cel", one_frame}, {"b/hero.cel", one_frame}}, {}, false},
        {"one stem in two folders, one output folder", "cel", {{"a/hero.cel", one_frame}, {"b/hero.cel", one_frame}},
         {"-o", "."}, true},
        {"stems that differ in case", "cel", {{"hero.cel", one_frame}, {"HERO.cel", one_frame}}, {}, case_blind},
        {"a group's frame and the merge output of another's", "cow",
         {{"hero.cow", spritegif::cow_file({{gem, gem}, {gem}})}, {"hero_001.cow", spritegif::cow_file({{gem}})}}, {},
         false},
        {"a frame and a still", "cel", {{"hero.cel", three_frames}, {"hero_001.cel", one_frame}}, {"-i"}, true},
        {"a frame and the merge output of another's", "cel", {{"hero.cel", three_frames}, {"hero_001.cel", three_frames}},
         {"-i"}, false},
        {"an animation and a still, animated", "cel", {{"hero.cel", three_frames}, {"hero_001.cel", one_frame}},
         {"-a"}, false},
        {"the animations of groups and of a group's groups", "cow",
         {{"hero.cow", spritegif::cow_file({{gem, gem}, {gem}})}, {"hero_000.cow", spritegif::cow_file({{gem}, {gem}})}},
         {"-a"}, false},
        {"a group that is not there", "cow",
         {{"hero.cow", spritegif::cow_file({{gem, gem}, {gem}})}, {"hero_002.cow", spritegif::cow_file({{gem}})}}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, Bytes>> files = c.files;
        // Where one image is given twice, the file is needed once but the command line must still
        // name it twice, so the copy loses the repeat and c.files keeps it. Equal entries are
        // neighbours here, which std::unique requires.
        files.erase(std::unique(files.begin(), files.end()), files.end());
        const Collection collection{files};
        std::vector<std::string> arguments = c.options;
        // An empty option list still has to select the form with options.
        if (arguments.empty()) arguments.push_back("--");
        arguments.insert(arguments.end(), {c.layout, "pal"});
        for (const auto& file : c.files) arguments.push_back(file.first);
        // Taken before the run, as the state that a refused run must leave.
        const Files inputs = collection.dir.files();

        const auto result = collection.run(arguments);

        if (c.refused) {
            EXPECT_EQ(result.exit_status, 1);
            // One line for the pair, in the order of the command line and without an image's name
            // as prefix, since it belongs to both.
            EXPECT_EQ(result.standard_error, c.files[0].first + " and " + c.files[1].first + " would write outputs of one name\n");
            EXPECT_EQ(collection.dir.files(), inputs);
        } else {
            EXPECT_EQ(result.exit_status, 0) << result.standard_error;
            // That something was written is enough here; which names an image gives is checked by
            // the other tests of output names.
            EXPECT_GT(collection.dir.files().size(), inputs.size());
        }
    }
}

TEST(OutputNames, NoOutputIsThePaletteOfTheRun) {
    const Collection collection{{{"hero.cel", spritegif::cel_file({gem, gem})}}};
    // The palette gets the name that the second frame of hero.cel will want. The usual "pal" is in
    // the folder too but plays no part in this run.
    test_support::write_file(collection.dir / "hero_001.gif", palette);

    const auto result = collection.run({"--", "cel", "hero_001.gif", "hero.cel"});

    EXPECT_EQ(result.exit_status, 1);
    // This clash is met when the second output is due, and not before the run: both frames have
    // reported and the first GIF is written. The single image puts no name before the line.
    EXPECT_EQ(result.standard_error, gem_report + gem_report + "can't create hero_001.gif: it is an input of the run\n");
    // The input must come through with its bytes unchanged, so a file emptied on opening would
    // fail here.
    EXPECT_EQ(test_support::read_file(collection.dir / "hero_001.gif"), palette);
    EXPECT_EQ(collection.dir.files(), (Files{"hero.cel", "hero_000.gif", "hero_001.gif", "pal"}));
}

#ifndef _WIN32
// Tests in which the program runs as the user nobody. Root may write to files whatever their
// permissions, so the case below needs a user without that right.
class OutputNamesAsNobody : public ::testing::Test {
protected:
    // Runs before the test's body and hands over the reason, if there is one, why this machine
    // cannot start a process as nobody.
    void SetUp() override { test_support::require_of_the_machine(test_support::why_not_as_nobody()); }
};

// The file that an output's name reaches is looked at once it is open for writing; an input that
// the user may not write cannot be opened so, and its line still says why no output goes there.
TEST_F(OutputNamesAsNobody, AnInputThatMayNotBeWrittenIsStillAnInput) {
    const Collection collection{{{"hero.cel", spritegif::cel_file({gem, gem})}}};
    test_support::write_file(collection.dir / "hero_001.gif", palette);
    // Readable for everyone and writable for no one: nobody can still load the palette but cannot
    // open it for writing.
    fs::permissions(collection.dir / "hero_001.gif", fs::perms{0444});
    // Nobody must be able to create hero_000.gif here. Without this the first frame would fail,
    // and the run would not get to the input in the second one's place.
    fs::permissions(collection.dir.path(), fs::perms{0777});
    // The program is started from the scratch folder, so nobody needs no access to the folders of
    // the build. The copy shows up in the file list at the end.
    fs::copy_file(test_support::spritegif_binary(), collection.dir / "spritegif");

    // Standard output is kept in a second folder, so that its file does not enter the list that is
    // checked below.
    const ScratchDirectory capture;
    const auto result = test_support::run_process(
        test_support::as_nobody(collection.dir / "spritegif", {"-i", "--", "cel", "hero_001.gif", "hero.cel"}),
        {"LC_ALL=C"}, collection.dir.path(), capture / "stdout");

    EXPECT_EQ(result.exit_status, 1);
    // The line gives the same reason as for a writable input, and not the refused permission that
    // the system reports.
    EXPECT_EQ(result.standard_error, gem_report + gem_report + "can't create hero_001.gif: it is an input of the run\n");
    EXPECT_EQ(test_support::read_file(collection.dir / "hero_001.gif"), palette);
    EXPECT_EQ(collection.dir.files(), (Files{"hero.cel", "hero_000.gif", "hero_001.gif", "pal", "spritegif"}));
}

// 200 x 200: its stream of 120,000 bytes is more than a pipe holds, so a converter that stops
// reading is seen to.
Picture wide_square() {
    constexpr int side = 200;
    // One colour everywhere is enough, since these tests look at the size of the stream and not at
    // the picture.
    Picture picture{side, side, std::vector<std::uint8_t>(side * side, 1)};
    // Index 0 at the last place of each row, 199, 399 and so on, gives the rows an end, and the
    // frame reports a width of 200 without one being given.
    for (int row = 0; row < side; ++row) picture.pixels[static_cast<std::size_t>(row * side + side - 1)] = 0;
    return picture;
}

// Each case breaks one thing on the way from the image to the GIF and expects the exact line for
// it. The texts hold signals and system reasons as POSIX systems give them.
TEST(Messages, SayWhichFileAndWhy) {
    struct Case {
        const char* name;
        std::string converter;   // a converter script, or "" for the recording one
        const char* made_first;  // "dir NAME" or "full NAME": made in the folder before the run
        std::string message;
    };
    const std::string square_report = test_support::report_line(200 * 200, 200, 200);
    // The first converter reads its whole input and then fails, so its status is reported. The
    // second is killed. The third ends with success after 10 bytes, so the early end can be told
    // just from the writing side. Their lines show the command with the output's name. A folder in
    // the GIF's place fails after the frame's report, one in the image's place before there is a
    // frame to report.
    const Case cases[] = {
        {"converter fails", "#!/bin/sh\ncat >/dev/null; exit 3\n", "",
         square_report + "ppmtogif -t 0,0,0 > hero.gif: failed with status 3\n"},
        {"converter killed", "#!/bin/sh\nkill -9 $$\n", "", square_report + "ppmtogif -t 0,0,0 > hero.gif: killed by signal 9\n"},
        {"converter stops reading", "#!/bin/sh\nhead -c 10 >/dev/null\n", "",
         square_report + "ppmtogif -t 0,0,0 > hero.gif: stopped reading before the end of the frame\n"},
        {"GIF is a folder", "", "dir hero.gif", square_report + "can't create hero.gif: Is a directory\n"},
        {"image is a folder", "", "dir hero.cel", "can't open image hero.cel: Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Collection collection{{{"hero.cel", spritegif::cel_file({wide_square()})}}};
        const std::string made = c.made_first;
        if (made.starts_with("dir ")) {
            // For hero.cel the image itself must go before a folder can take its name; for
            // hero.gif there is nothing to remove, and fs::remove accepts that.
            fs::remove(collection.dir / made.substr(4));
            fs::create_directory(collection.dir / made.substr(4));
        }
        const std::vector<std::string> arguments{"--", "cel", "pal", "hero.cel"};
        // An empty script text stands for the recording converter, so the folder cases have a
        // converter that works and fail for their own reason.
        const auto result = c.converter.empty()
                                ? collection.run(arguments)
                                : test_support::run_spritegif_with_converter(c.converter, arguments, collection.dir.path());
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.message);
        const Files files = collection.dir.files();
        // A failed conversion must not leave a partial hero.gif. The case with a folder of that
        // name passes as well, because the list holds files alone.
        EXPECT_EQ(std::count(files.begin(), files.end(), "hero.gif"), 0);
    }
}

// Found on PATH, but it cannot be started: its interpreter is not there, and no other ppmtogif is.
TEST(Messages, SayWhyTheConverterCannotStart) {
    const Collection collection{{{"hero.cel", spritegif::cel_file({gem})}}};
    const test_support::ConverterDirectory converter("#!/nonexistent/interpreter\n");

    // PATH holds the converter's folder and nothing else, so the search cannot go on to a working
    // ppmtogif elsewhere.
    const auto result = test_support::run_process({test_support::spritegif_binary().string(), "--", "cel", "pal", "hero.cel"},
                                                  {"PATH=" + converter.path().string()}, collection.dir.path(),
                                                  "/dev/null");

    EXPECT_EQ(result.exit_status, 1);
    // The reason is about the interpreter: the system gives the same error for a script whose
    // interpreter is absent as for an absent program.
    EXPECT_EQ(result.standard_error, gem_report + "can't start ppmtogif: No such file or directory\n");
    // The GIF that was meant to take the converter's output is not left behind.
    EXPECT_EQ(collection.dir.files(), (Files{"hero.cel", "pal"}));
}

// The script comes after the frames, so both reports stand before the message. Opening and writing
// fail with different words, and the two cases tell them apart.
TEST(Messages, NameTheScriptAndSayWhy) {
    struct Case {
        const char* name;
        bool full;  // a link to /dev/full as the script, else a folder
        std::string message;
    };
    const Case cases[] = {
        {"script is a folder", false, gem_report + gem_report + "can't open batch hero.bat: Is a directory\n"},
        {"disk full", true, gem_report + gem_report + "can't write batch hero.bat: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two frames are needed, because a cel image of one frame gets no script.
        const Collection collection{{{"hero.cel", spritegif::cel_file({gem, gem})}}};
        // /dev/full can be opened but refuses what is written with "no space left", which gives a
        // failure after a successful opening. A folder cannot be opened for writing at all.
        if (c.full)
            fs::create_symlink("/dev/full", collection.dir / "hero.bat");
        else
            fs::create_directory(collection.dir / "hero.bat");
        const auto result = collection.run({"--", "cel", "pal", "hero.cel"});
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.message);
    }
}
#endif

// Three literal runs of two: breaks every two places, so the inference says 2 wide, 3 high.
const Bytes three_pairs{0x02, 1, 2, 0x02, 3, 4, 0x02, 5, 6};
// One literal run: no breaks at all.
const Bytes one_run{0x06, 1, 2, 3, 4, 5, 6};

// The six pixels are few enough to follow by hand. The cases cover widths that fit, one that
// leaves a rest, and the values outside the range from 1 to the frame's length or to 65535.
TEST(GivenWidths, TakeThePlaceOfTheInferredOnes) {
    struct Case {
        const char* name;
        Bytes runs;
        std::string width;
        std::string report;  // and, for a width that fits, the GIF of rows of that width
    };
    // The width 3 goes against breaks at every second place and still holds, so a given width is
    // not measured by the runs. Width 4 leaves one full row and drops two pixels. With one run the
    // inference fails, but a given 3 works, which shows that the inference is not needed then. The
    // width 65536 is also over the length 6, yet the message is about the limit of 65535.
    const Case cases[] = {
        {"inferred", three_pairs, "", test_support::report_line(6, 2, 3)},
        {"given", three_pairs, "3", test_support::report_line(6, 3, 2)},
        {"the partial top row left out", three_pairs, "4", test_support::report_line(6, 4, 1)},
        {"where the inference finds nothing", one_run, "3", test_support::report_line(6, 3, 2)},
        {"the inference failing", one_run, "", "no breaks\n"},
        {"0", three_pairs, "0", "width 0 is no width\n"},
        {"over the length", three_pairs, "7", "width 7 is over the frame's length 6\n"},
        {"over 65535", three_pairs, "65536", "width 65536 is over 65535\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Collection collection{{{"hero.cel", spritegif::frame_directory_with_frames({c.runs}, false)}}};
        std::vector<std::string> arguments{"--", "cel", "pal", "hero.cel"};
        // An empty width means that no -w is passed, so the width is inferred.
        if (!c.width.empty()) arguments = {"-w", c.width, "cel", "pal", "hero.cel"};

        const auto result = collection.run(arguments);

        EXPECT_EQ(result.standard_error, c.report);
        // A report line starts with "length" and the failure messages here do not, so the expected
        // text itself says whether a GIF is to be checked.
        if (!c.report.starts_with("length")) {
            EXPECT_EQ(result.exit_status, 1);
            continue;
        }
        EXPECT_EQ(result.exit_status, 0);
        // The one case without a given width that gets this far is three_pairs, whose inferred
        // width is 2.
        const int width = c.width.empty() ? 2 : std::stoi(c.width);
        // Whole rows only: 6 / 4 gives 1, and the two pixels of the partial row are not part of
        // the picture.
        const int height = 6 / width;
        // Raster places bottom row first: index k + 1 at place k.
        std::vector<std::uint8_t> top_first;
        // From the last full row down to row 0, since a GIF's rows run from the top. Width 2 gives
        // 5, 6, 3, 4, 1, 2; width 4 gives 1, 2, 3, 4, and pixels 5 and 6 are left out.
        for (int row = height - 1; row >= 0; --row)
            for (int column = 0; column < width; ++column) top_first.push_back(static_cast<std::uint8_t>(row * width + column + 1));
        // The recording converter left its input as hero.gif, so this compares the size, the order
        // of the rows and the colours at once.
        EXPECT_EQ(test_support::read_file(collection.dir / "hero.gif"),
                  test_support::ppm_of(width, height, top_first, palette));
    }
}

TEST(GivenWidths, AListGivesEachGroupItsOwnAndTheLastRepeats) {
    // 36 pixels can be laid out in rows of 12 as well as of 6, so the given width fits without a
    // rest and changes the height alone.
    const Picture square{6, 6, std::vector<std::uint8_t>(36, 1)};
    const Collection collection{{{"hero.cl2", spritegif::cl2_file({{gem, gem}, {square}, {square}})}}};

    // The listing without -w shows that the widths below come from the option and not from the
    // frames.
    const auto inferred = collection.run({"-l", "cl2", "pal", "hero.cl2"});
    // Group 0 takes 7, so its 63 pixels make 9 rows. Group 1 takes 12, so 36 pixels make 3 rows,
    // and group 2, for which the list has no entry, takes 12 again.
    const auto given = collection.run({"-l", "-w", "7,12", "cl2", "pal", "hero.cl2"});

    EXPECT_EQ(inferred.standard_output,
              "hero.cl2: group 0 frame 0: length = 63, width = 9, height = 7\n"
              "hero.cl2: group 0 frame 1: length = 63, width = 9, height = 7\n"
              "hero.cl2: group 1 frame 0: length = 36, width = 6, height = 6\n"
              "hero.cl2: group 2 frame 0: length = 36, width = 6, height = 6\n"
              "hero.cl2: 3 groups, 4 frames\n");
    EXPECT_EQ(given.exit_status, 0);
    EXPECT_EQ(given.standard_output,
              "hero.cl2: group 0 frame 0: length = 63, width = 7, height = 9\n"
              "hero.cl2: group 0 frame 1: length = 63, width = 7, height = 9\n"
              "hero.cl2: group 1 frame 0: length = 36, width = 12, height = 3\n"
              "hero.cl2: group 2 frame 0: length = 36, width = 12, height = 3\n"
              "hero.cl2: 3 groups, 4 frames\n");

    // The conversion must use the list as the listing does, so the same widths are expected in its
    // report lines.
    const auto converted = collection.run({"-w", "7,12", "cl2", "pal", "hero.cl2"});
    EXPECT_EQ(converted.exit_status, 0);
    EXPECT_EQ(converted.standard_error, test_support::report_line(63, 7, 9) + test_support::report_line(63, 7, 9) +
                                            test_support::report_line(36, 12, 3) + test_support::report_line(36, 12, 3));
    // The frame of group 2, the one with the repeated width. Its pixels are all alike, so the size
    // in the PPM is what tells 12 by 3 from 6 by 6.
    EXPECT_EQ(test_support::read_file(collection.dir / "hero_002_000.gif"),
              test_support::ppm_of(12, 3, std::vector<std::uint8_t>(36, 1), palette));
}

// The listing is tried for the three layouts and for wrong arguments. Standard output and standard
// error are compared apart, and the folder must be the same afterwards.
TEST(Listing, PrintsEveryFrameAndWritesNothing) {
    struct Case {
        const char* name;
        const char* layout;
        const char* image;
        Bytes sprite;
        int status;
        std::string output;
        std::string messages;
    };
    // An empty group has no line of its own but keeps its number and its place in the count: the
    // cow file lists groups 0 and 2 and ends with 3 groups, 2 frames. The last line says "1 group"
    // and "2 groups" as the number asks. A file read with the wrong layout is not always refused:
    // the cow file gives two frames of 81 pixels as cl2.
    const Case cases[] = {
        {"cel", "cel", "hero.cel", spritegif::cel_file({gem, gem}), 0,
         "hero.cel: frame 0: length = 63, width = 9, height = 7\n"
         "hero.cel: frame 1: length = 63, width = 9, height = 7\n"
         "hero.cel: 2 frames\n",
         ""},
        {"cow", "cow", "hero.cow", spritegif::cow_file({{gem}, {}, {gem}}), 0,
         "hero.cow: group 0 frame 0: length = 63, width = 9, height = 7\n"
         "hero.cow: group 2 frame 0: length = 63, width = 9, height = 7\n"
         "hero.cow: 3 groups, 2 frames\n",
         ""},
        {"cl2", "cl2", "hero.cl2", spritegif::cl2_file({{gem, gem}}), 0,
         "hero.cl2: group 0 frame 0: length = 63, width = 9, height = 7\n"
         "hero.cl2: group 0 frame 1: length = 63, width = 9, height = 7\n"
         "hero.cl2: 1 group, 2 frames\n",
         ""},
        // Palette and image swapped: the palette's 768 bytes read as a cel file.
        {"the palette as the image", "cel", "pal", {}, 1, "", "no segs\n"},
        // A cow file read as a cl2 file: frames that do not look like the gem.
        {"a cow file as a cl2 file", "cl2", "hero.cow", spritegif::cow_file({{gem, gem}, {gem}}), 0,
         "hero.cow: group 0 frame 0: length = 81, width = 9, height = 9\n"
         "hero.cow: group 0 frame 1: length = 81, width = 9, height = 9\n"
         "hero.cow: 3 groups, 2 frames\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No sprite means that the case names the palette as its image, and "pal" is there without
        // being listed. Both sides spell out the type because a bare brace list cannot stand in a
        // conditional expression.
        const Collection collection{c.sprite.empty() ? std::vector<std::pair<std::string, Bytes>>{}
                                                     : std::vector<std::pair<std::string, Bytes>>{{c.image, c.sprite}}};
        const Files inputs = collection.dir.files();
        // The palette argument stays in its place, unread; no converter is needed.
        const auto result = collection.run({"-l", c.layout, "absent.pal", c.image}, Converter::none);

        EXPECT_EQ(result.exit_status, c.status);
        EXPECT_EQ(result.standard_output, c.output);
        EXPECT_EQ(result.standard_error, c.messages);
        EXPECT_EQ(collection.dir.files(), inputs);
    }
}

TEST(Listing, NamesEachImageOfSeveralInItsMessages) {
    // b.cel has no bytes at all, which counts as an image of 0 frames and not as a failure. The
    // status 1 comes from c.cel, which does not exist.
    const Collection collection{{{"a.cel", spritegif::cel_file({gem})}, {"b.cel", {}}}};

    const auto result = collection.run({"-l", "cel", "pal", "a.cel", "b.cel", "c.cel"}, Converter::none);

    EXPECT_EQ(result.exit_status, 1);
    // The listing names the image on each line by itself, also for a single one. Just the messages
    // on standard error take the prefix of a run over several images.
    EXPECT_EQ(result.standard_output, "a.cel: frame 0: length = 63, width = 9, height = 7\na.cel: 1 frame\nb.cel: 0 frames\n");
    EXPECT_EQ(result.standard_error, "c.cel: can't open image c.cel: " + no_such_file + "\n");
}

// One document for every image, the failing ones with their line; -f changes nothing of it.
TEST(Listing, AsJsonIsOneDocumentOfEveryImage) {
    // hero.cl2 has an empty second group, which counts in "groups" but adds no frame. b.cel breaks
    // at its second frame, so its document must hold both a frame and a failure.
    const Collection collection{{{"hero.cl2", spritegif::cl2_file({{gem}, {}})}, {"b.cel", spritegif::cel_file({gem, {}})}}};
    // Builds one expected frame entry. The length is fixed at 63 because the frames that get
    // listed are all gems; width and height change with -w.
    const auto frame = [](int group, int index, int width, int height, const char* from) {
        return nlohmann::json{{"group", group}, {"index", index}, {"length", 63},
                              {"width", width}, {"height", height}, {"width_from", from}};
    };
    struct Case {
        const char* name;
        Files options;
        int width;
        int height;
        const char* width_from;
        std::string failure;  // of b.cel's second frame, of no runs
    };
    // The same broken frame fails with a different reason in the two cases: without a width there
    // are no runs to infer from, and with -w 7 the width is over its length of 0.
    const Case cases[] = {
        {"inferred", {"-l", "--json"}, 9, 7, "inferred", "no segs"},
        {"given, -f png", {"-l", "--json", "-w", "7", "-f", "png"}, 7, 9, "given", "width 7 is over the frame's length 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files arguments = c.options;
        // c.cel does not exist, so the document has to hold a listed image and a failed one side
        // by side.
        arguments.insert(arguments.end(), {"cl2", "pal", "hero.cl2", "c.cel"});
        const auto listed = collection.run(arguments, Converter::none);
        // Back to the options alone, since the list still holds the arguments of the first run.
        arguments = c.options;
        arguments.insert(arguments.end(), {"cel", "pal", "b.cel"});
        const auto failed = collection.run(arguments, Converter::none);

        EXPECT_EQ(listed.exit_status, 1);
        EXPECT_EQ(listed.standard_error, "c.cel: can't open image c.cel: " + no_such_file + "\n");
        // A failed image keeps its entry, with no groups, an empty list of frames and the message
        // as "failure". The empty list is written with json::array() because an empty pair of
        // braces would not make an array.
        const nlohmann::json expected = {
            {"images",
             {{{"image", "hero.cl2"}, {"layout", "cl2"}, {"groups", 2},
               {"frames", {frame(0, 0, c.width, c.height, c.width_from)}}},
              {{"image", "c.cel"}, {"layout", "cl2"}, {"groups", 0}, {"frames", nlohmann::json::array()},
               {"failure", "can't open image c.cel: " + no_such_file}}}}};
        // The output is parsed before it is compared, so spacing and the order of the keys do not
        // matter.
        EXPECT_EQ(nlohmann::json::parse(listed.standard_output), expected);
        EXPECT_EQ(failed.exit_status, 1);
        EXPECT_EQ(failed.standard_error, c.failure + "\n");
        // The frame read before the failure stays in the document. The failure stands there
        // without the image's name, which its own key gives.
        const nlohmann::json expected_failure = {
            {"images",
             {{{"image", "b.cel"}, {"layout", "cel"}, {"groups", 1},
               {"frames", {frame(0, 0, c.width, c.height, c.width_from)}}, {"failure", c.failure}}}}};
        EXPECT_EQ(nlohmann::json::parse(failed.standard_output), expected_failure);
        EXPECT_EQ(collection.dir.files(), (Files{"b.cel", "hero.cl2", "pal"}));
    }
#ifndef _WIN32
    // A name of bytes that are no UTF-8 still gives a document.
    const auto odd_name = collection.run({"-l", "--json", "cel", "pal", "\xff.cel"}, Converter::none);
    EXPECT_EQ(odd_name.exit_status, 1);
    // The byte FF cannot stand in JSON text, so it comes out as U+FFFD, which is EF BF BD in
    // UTF-8. The file does not exist, but its name is in the document all the same.
    EXPECT_EQ(nlohmann::json::parse(odd_name.standard_output)["images"][0]["image"], "\xef\xbf\xbd.cel");
#endif
}

// --delay sets the merge lines' delay; the three-argument form's script keeps its 20.
TEST(MergeLines, TakeTheDelayOfTheCommandLine) {
    const Collection collection{{{"hero.cel", spritegif::cel_file({gem, gem})}}};

    const auto result = collection.run({"-i", "--delay=7", "cel", "pal", "hero.cel"}, Converter::none);

    EXPECT_EQ(result.exit_status, 0);
    // The 7 stands where the other scripts have -20, and the rest of the line is unchanged.
    EXPECT_EQ(test_support::read_text(collection.dir / "hero.bat"),
              "gifmerge -0,0,0 -7 -l0 hero_000.gif hero_001.gif > hero.gif\r\ndel hero_000.gif\r\ndel hero_001.gif\r\n");
}

TEST(Quiet, LeavesOutTheReportLinesButNotTheMessages) {
    const Collection collection{{{"a.cel", spritegif::cel_file({gem})}, {"b.cel", spritegif::cel_file({gem, {}})}}};

    const auto result = collection.run({"-q", "cel", "pal", "a.cel", "b.cel"});

    EXPECT_EQ(result.exit_status, 1);
    // The prefix stays with -q, since two images were given and the reader must know which one
    // failed.
    EXPECT_EQ(result.standard_error, "b.cel: no segs\n");
    // b.cel keeps the frame before its failure, numbered because the image has two frames, and
    // gets no script.
    EXPECT_EQ(collection.dir.files(), (Files{"a.cel", "a.gif", "b.cel", "b_000.gif", "pal"}));
}

// A file cut short: the frames before the one whose runs reach past its end are kept, the next
// image is converted, and the run fails; the three-argument form takes the missing bytes as 0xFF.
TEST(CutFiles, EndTheImageAtTheFrameThatReachesPastTheEnd) {
    // Works on a copy and takes the last 5 bytes away. They belong to the last frame, so the
    // frames before it are still whole.
    const auto cut = [](Bytes bytes) {
        bytes.resize(bytes.size() - 5);
        return bytes;
    };
    const Collection collection{{{"a.cel", cut(spritegif::cel_file({gem, gem, gem}))},
                                 {"g.cow", cut(spritegif::cow_file({{gem}, {gem, gem}}))},
                                 {"b.cel", spritegif::cel_file({gem})}}};
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;
        Files outputs;
    };
    // With -a the frames of a group share one GIF, so g.cow keeps g_000.gif of the whole group 0
    // and nothing of group 1, although that group's first frame is sound. The first two cases name
    // a.cel before the message because they convert two images; the others have one.
    const Case cases[] = {
        {"the converter", {"-q", "-o", "out", "cel", "pal", "a.cel", "b.cel"},
         "a.cel: frame 2 reaches past the end of the file\n", {"out/a_000.gif", "out/a_001.gif", "out/b.gif"}},
        {"-i", {"-q", "-i", "-o", "out", "cel", "pal", "a.cel", "b.cel"},
         "a.cel: frame 2 reaches past the end of the file\n", {"out/a_000.gif", "out/a_001.gif", "out/b.gif"}},
        {"-a, grouped", {"-q", "-a", "-o", "out", "cow", "pal", "g.cow"},
         "group 1 frame 1 reaches past the end of the file\n", {"out/g_000.gif"}},
        {"-l", {"-l", "-o", "out", "cel", "pal", "a.cel"}, "frame 2 reaches past the end of the file\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the folder, and the list of outputs is compared in full, so what the
        // case before has written must go.
        fs::remove_all(collection.dir / "out");
        fs::create_directory(collection.dir / "out");
        const auto result = collection.run(c.arguments);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.message);
        Files outputs;
        for (const std::string& file : collection.dir.files())
            if (file.starts_with("out/")) outputs.push_back(file);
        EXPECT_EQ(outputs, c.outputs);
    }
    fs::remove_all(collection.dir / "out");
    // Three arguments and no option select the older form, in which the same cut file succeeds.
    const auto classic = collection.run({"cel", "pal", "a.cel"});
    EXPECT_EQ(classic.exit_status, 0);
    // The bytes that are not there taken as 0xFF, as they always were.
    EXPECT_EQ(classic.standard_error, gem_report + gem_report + test_support::report_line(62, 1, 62));
}

// A stem of 10 and 429 frames make a merge line of 8191 characters: 24 of the command, 19 a
// frame, "> " and the animation's 14.
TEST(MergeLines, ALineLongerThanCmdTakesIsWrittenAsItIsWithAWarning) {
    // 24 + 429 * 19 + 2 + 14 is 8191, the most that cmd takes. A stem of another length would move
    // the limit to another number of frames.
    const std::vector<Picture> longest(429, gem);
    std::vector<Picture> longer = longest;
    // One more frame adds 19 characters, which makes 8210 and is the least that goes over with
    // this stem.
    longer.push_back(gem);
    const Collection collection{{{"abcdefghij.cel", spritegif::cel_file(longest)},
                                 {"klmnopqrst.cel", spritegif::cel_file(longer)}}};
    const std::string warning =
        "klmnopqrst.cel: the merge line of klmnopqrst.gif is 8210 characters, more than cmd takes (8191); "
        "-a writes the animation itself\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;
    };
    // The single image gives the warning without its name, so the expected text starts after the
    // first space. The pair with two jobs keeps the name and warns once, for the longer image. The
    // form with three arguments writes the same long line and does not warn.
    const Case cases[] = {
        {"as long as cmd takes", {"-q", "-i", "cel", "pal", "abcdefghij.cel"}, ""},
        {"longer", {"-q", "-i", "cel", "pal", "klmnopqrst.cel"}, warning.substr(warning.find(' ') + 1)},
        {"longer, among others", {"-q", "-j", "2", "cel", "pal", "klmnopqrst.cel", "abcdefghij.cel"}, warning},
        {"the three-argument form", {"cel", "pal", "klmnopqrst.cel"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = collection.run(c.arguments);
        // The warning does not make the run a failure.
        EXPECT_EQ(result.exit_status, 0);
        std::string errors = result.standard_error;
        // The form with three arguments has no -q, so a report for each of the 430 frames comes
        // first. They are taken off, and what is left must be the expected message, here nothing.
        if (!c.arguments[0].starts_with('-')) {
            for (std::size_t k = 0; k < longer.size(); ++k) EXPECT_TRUE(errors.starts_with(gem_report));
            errors.erase(0, gem_report.size() * longer.size());
        }
        EXPECT_EQ(errors, c.message);
    }
    for (const std::string script : {"abcdefghij.bat", "klmnopqrst.bat"}) {
        const std::string text = test_support::read_text(collection.dir / script);
        // The merge line is the first of the script, so the place of the first line end is its
        // length. Both lines are written in full, the longer one too.
        const std::size_t merge_end = text.find("\r\n");
        EXPECT_EQ(merge_end, script.starts_with("k") ? 8210u : 8191u) << script;
    }
}

#ifndef _WIN32
// Fixes the exact bytes sent to the terminal: the progress line is wiped before a report or
// message is printed and drawn again below it, so the two do not mix.
TEST(Progress, StandsBelowTheLinesOnATerminalAndIsClearedAtTheEnd) {
    const Collection collection{{{"a.cel", spritegif::cel_file({gem})}, {"b.cel", spritegif::cel_file({gem, {}})}}};
    // The recording converter stands first on PATH and is found before an installed ppmtogif. The
    // system folders follow for the programs it may need.
    const std::vector<std::string> environment{
        "PATH=" + test_support::recording_converter_directory().string() + ":/usr/bin:/bin", "LC_ALL=C"};
    // Takes the arguments by value, so the program's path can be put in front without touching the
    // caller's list.
    const auto on_terminal = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), test_support::spritegif_binary().string());
        return test_support::run_process_on_terminal(arguments, environment, collection.dir.path());
    };
    // "0 of 2 images done, 0 frames written" has 36 characters. The return goes back to the first
    // column, the spaces cover the text, and the second return leaves the cursor where the next
    // line begins.
    const std::string clear = "\r" + std::string(36, ' ') + "\r";
    const std::string clear_one_frame = "\r" + std::string(35, ' ') + "\r";  // "1 frame written" is shorter

    const auto shown = on_terminal({"--", "cel", "pal", "a.cel", "b.cel"});
    EXPECT_EQ(shown.exit_status, 1);
    // The count of frames rises when a GIF is written and the count of images when an image ends.
    // The failed b.cel counts as done too, so the last state is 2 of 2 with 2 frames, and it is
    // wiped at the end.
    EXPECT_EQ(shown.terminal, "\r0 of 2 images done, 0 frames written" + clear + "a.cel: " + gem_report +
                                  "\r0 of 2 images done, 1 frame written\r1 of 2 images done, 1 frame written" +
                                  "\r1 of 2 images done, 1 frame written" + clear_one_frame + "b.cel: " + gem_report +
                                  "\r1 of 2 images done, 2 frames written" + clear + "b.cel: no segs\n" +
                                  "\r2 of 2 images done, 2 frames written" + clear);

    // The same with images converted at once.
    EXPECT_EQ(on_terminal({"-j", "4", "cel", "pal", "a.cel", "b.cel"}).terminal, shown.terminal);
    // -a counts the animations written: a.cel's; b.cel's fails before it is complete.
    for (const char* jobs : {"1", "4"}) {
        const std::string animations = on_terminal({"-a", "-j", jobs, "cel", "pal", "a.cel", "b.cel"}).terminal;
        EXPECT_NE(animations.find("\r2 of 2 images done, 1 animation written\r"), std::string::npos) << animations;
        // Neither the report lines nor "no segs" contain the word "frame", so finding it would
        // mean that the progress line counts frames here.
        EXPECT_EQ(animations.find("frame"), std::string::npos) << animations;
    }
    // Not with -q, and not for one image.
    EXPECT_EQ(on_terminal({"-q", "cel", "pal", "a.cel", "b.cel"}).terminal, "b.cel: no segs\n");
    // For a single image the terminal shows the report line and no trace of progress.
    EXPECT_EQ(on_terminal({"--", "cel", "pal", "a.cel"}).terminal, gem_report);
    // Never in a file.
    EXPECT_EQ(collection.run({"--", "cel", "pal", "a.cel", "b.cel"}).standard_error,
              prefixed("a.cel", gem_report) + prefixed("b.cel", gem_report + "no segs\n"));
}

// On a terminal narrower than the line, the line leaves out the frame count and never wraps.
TEST(Progress, IsNarrowerThanTheTerminal) {
    const Collection collection{{{"a.cel", spritegif::cel_file({gem})}, {"b.cel", spritegif::cel_file({gem, {}})}}};
    // With -i no converter is called, so the environment can do without a PATH.
    std::vector<std::string> arguments{test_support::spritegif_binary().string(), "-i", "cel", "pal", "a.cel", "b.cel"};
    // The terminal is 30 columns wide: too narrow for the full line of 36 characters, wide enough
    // for the 18 of "0 of 2 images done".
    const auto shown = test_support::run_process_on_terminal(arguments, {"LC_ALL=C"}, collection.dir.path(),
                                                             test_support::null_device, 30);
    // The wiping follows the length of the text that was shown, so it is 18 spaces and does not
    // wrap either.
    const std::string clear = "\r" + std::string(18, ' ') + "\r";
    EXPECT_EQ(shown.exit_status, 1);
    // The line is drawn at the same moments as on a wide terminal. Without the frame count some of
    // these draws repeat the text before them, as after the first frame of a.cel.
    EXPECT_EQ(shown.terminal, "\r0 of 2 images done" + clear + "a.cel: " + gem_report + "\r0 of 2 images done" +
                                  "\r1 of 2 images done" + "\r1 of 2 images done" + clear + "b.cel: " + gem_report +
                                  "\r1 of 2 images done" + clear + "b.cel: no segs\n" + "\r2 of 2 images done" + clear);
}
#endif

}  // namespace

// The form with options meeting its inputs, through the built program: layouts found from the
// files, images and files of no frames given as sprite files, palettes of every kind, and
// outputs kept with --no-clobber.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/palette.hpp"
#include "drawn_picture.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

namespace fs = std::filesystem;
using spritegif::Picture;
using test_support::Bytes;
using test_support::Converter;
using test_support::ScratchDirectory;
using Files = std::vector<std::string>;

const Picture gem = spritegif::gem_picture();
// The numbers are written out and not taken from gem: 63 places, 9 wide and 7 high. A change to
// the picture's size needs a change here too, since nearly all expected messages are built from
// this line.
const std::string gem_report = test_support::report_line(63, 9, 7);
// Written to disk as it is for a raw palette. It must have 768 bytes, because another size brings
// a warning, even under -q, and the runs that use it expect none.
const Bytes palette = spritegif::distinct_palette();

// Text that goes through a std::string made from a C string ends at its first zero byte, so the
// binary headers below use literal() instead.
Bytes text(const std::string& characters) { return {characters.begin(), characters.end()}; }

// A scratch folder with the given files (name, bytes), folders made.
struct Folder {
    ScratchDirectory dir;
    explicit Folder(const std::vector<std::pair<std::string, Bytes>>& files) {
        for (const auto& [name, bytes] : files) {
            // A name such as "in/a.cow" needs its folder before the file can be written. For a
            // plain name the parent is the scratch folder itself, which is there already, and the
            // call does nothing.
            fs::create_directories((dir / name).parent_path());
            test_support::write_file(dir / name, bytes);
        }
    }
    // The folder goes along with the arguments, so tests give file names relative to it, and the
    // messages they expect repeat those names unchanged.
    test_support::RunResult run(const std::vector<std::string>& arguments, Converter converter = Converter::recording) const {
        return test_support::run_spritegif(arguments, dir.path(), converter);
    }
    Bytes file(const std::string& name) const { return test_support::read_file(dir / name); }
};

// Every file below the folder with its bytes.
std::vector<std::pair<std::string, Bytes>> contents(const Folder& folder) {
    // Names and bytes together, so that comparing two of these lists notices a file added, removed
    // or rewritten.
    std::vector<std::pair<std::string, Bytes>> files;
    for (const std::string& name : folder.dir.files()) files.emplace_back(name, folder.file(name));
    return files;
}

// A mixed folder converts in one run, each image as its own layout would convert it alone;
// the report and the listing say which layout each one was taken as.
TEST(AutoLayout, ConvertsAMixedFolderInOneRunAsEachLayoutAlone) {
    // The three files differ in frames and groups: two frames, then groups of one and two, then
    // one group of two. The numbers of report lines and the listing's counts below follow from
    // this.
    const Bytes cel = spritegif::cel_file({gem, gem});
    const Bytes cow = spritegif::cow_file({{gem}, {gem, gem}});
    const Bytes cl2 = spritegif::cl2_file({{gem, gem}});
    struct Image {
        std::string name;
        // A reference to one of the three locals above, which must outlive the list of images. The
        // cow bytes serve two images.
        const Bytes& bytes;
        std::string layout;
    };
    // A cel file under any name is one; the others go by their names.
    const std::vector<Image> images{{"a.cow", cel, "cel"}, {"b.cow", cow, "cow"}, {"c.CL2", cl2, "cl2"}, {"d", cow, "cow"}};
    std::vector<std::pair<std::string, Bytes>> files{{"pal", palette}};
    for (const Image& image : images) files.emplace_back("in/" + image.name, image.bytes);
    const Folder folder{files};
    // The two autos mean different things: the first is the output folder given to -o, the second
    // is the layout. The image names are added behind the palette.
    std::vector<std::string> arguments{"-i", "-o", "auto", "auto", "pal"};
    std::vector<std::string> listing{"-l", "auto", "pal"};
    for (const Image& image : images) {
        arguments.push_back("in/" + image.name);
        listing.push_back("in/" + image.name);
    }
    // Folder makes only the parents of the files it is given, so an empty output folder has to be
    // made by hand before the run.
    fs::create_directory(folder.dir / "auto");

    const auto result = folder.run(arguments);

    EXPECT_EQ(result.exit_status, 0);
    // For each image in the order given, the layout it was taken as comes first, then one report
    // for each frame: two for a.cow, three for b.cow, two for c.CL2 and three for d.
    EXPECT_EQ(result.standard_error, "in/a.cow: cel\nin/a.cow: " + gem_report + "in/a.cow: " + gem_report +
                                         "in/b.cow: cow\nin/b.cow: " + gem_report + "in/b.cow: " + gem_report +
                                         "in/b.cow: " + gem_report +
                                         "in/c.CL2: cl2\nin/c.CL2: " + gem_report + "in/c.CL2: " + gem_report +
                                         "in/d: cow\nin/d: " + gem_report + "in/d: " + gem_report + "in/d: " + gem_report);
    for (const Image& image : images) {
        SCOPED_TRACE(image.name);
        const std::string alone = "alone_" + image.name;
        // A folder for each image, so that the loop below meets the outputs of this one run only.
        fs::create_directory(folder.dir / alone);
        const auto given = folder.run({"-i", "-o", alone, image.layout, "pal", "in/" + image.name});
        EXPECT_EQ(given.exit_status, 0);
        // Given, the layout is not said.
        EXPECT_EQ(given.standard_error.find(image.layout + "\n"), std::string::npos);
        // The run with the layout given sets the names to look for, and each of them must be in
        // the mixed run's folder with the same bytes.
        for (const fs::directory_entry& made : fs::directory_iterator(folder.dir / alone)) {
            const std::string name = test_support::utf8_name(made.path().filename());
            EXPECT_EQ(folder.file("auto/" + name), folder.file(alone + "/" + name)) << name;
        }
    }

    const auto listed = folder.run(listing, Converter::none);
    EXPECT_EQ(listed.exit_status, 0);
    // A cel file has no groups, so its lines speak of frames only, while the lines of the other
    // layouts name the group as well.
    for (const char* line : {"in/a.cow: cel, 2 frames\n", "in/b.cow: cow, 2 groups, 3 frames\n",
                                    "in/c.CL2: cl2, 1 group, 2 frames\n", "in/d: cow, 2 groups, 3 frames\n",
                                    "in/a.cow: frame 1: ", "in/c.CL2: group 0 frame 1: "})
        EXPECT_NE(listed.standard_output.find(line), std::string::npos) << line;
    // in/gone.cel does not exist, yet it keeps its place as the third entry. Its name alone does
    // not make it a cel file: as with d, which has no ending, the layout is cow.
    const auto json = folder.run({"-l", "--json", "auto", "pal", "in/a.cow", "in/c.CL2", "in/gone.cel"}, Converter::none);
    const nlohmann::json document = nlohmann::json::parse(json.standard_output);
    EXPECT_EQ(document["images"][0]["layout"], "cel");
    EXPECT_EQ(document["images"][1]["layout"], "cl2");
    EXPECT_EQ(document["images"][2]["layout"], "cow");
    // A layout given is kept, and the listing says nothing of it.
    EXPECT_TRUE(folder.run({"-l", "cel", "pal", "in/a.cow"}, Converter::none).standard_output.ends_with("\nin/a.cow: 2 frames\n"));
}

// The bytes of a literal, its zero bytes too, without its terminator.
template <std::size_t size>
Bytes literal(const char (&bytes)[size]) {
    // The array's length comes from its type, so zero bytes inside do not end it, and size - 1
    // leaves out the terminator. Two pointers cannot be byte elements, so the braces choose the
    // vector's constructor from a range.
    return {bytes, bytes + size - 1};
}

// Minimal whole headers of common image formats.
Bytes gif_header() { return literal("GIF89a\x01\0\x01\0\0\0\0;"); }
Bytes png_header() { return literal("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x03\0\0\0"); }
Bytes jpeg_header() { return literal("\xFF\xD8\xFF\xE0\0\x04\0\0\xFF\xD9"); }
Bytes bmp_header() {
    Bytes bytes = literal("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0");
    // The literal is 18 bytes long, and zeros fill it up to 0x3a = 58, the file size that a BMP
    // states right behind its BM. The two numbers must be changed together.
    bytes.resize(0x3a, 0);
    return bytes;
}
// One 1 x 1 icon of 32 bits a pixel, its 4 bytes behind the entry.
Bytes ico_header() { return literal("\0\0\x01\0\x01\0\x01\x01\0\0\x01\0\x20\0\x04\0\0\0\x16\0\0\0\0\0\0\0"); }
Bytes webp_header() { return literal("RIFF\x0c\0\0\0WEBPVP8L\0\0\0\0"); }

TEST(WrongInput, AnImageGivenAsTheSpriteFileIsNamedWithItsFormat) {
    struct Case {
        const char* image;
        Bytes bytes;
        // With its article, as it is put into the message unchanged: "a GIF", but "an ICO".
        const char* format;
    };
    const std::vector<Case> cases{
        {"hero.gif", gif_header(), "a GIF"},
        {"hero.png", png_header(), "a PNG"},
        {"hero.ppm", text("P6\n1 1\n255\n\1\2\3"), "a PPM"},
        {"hero.pgm", text("P2 # grey\n1 1 255\n7\n"), "a PGM"},
        {"hero.pam", text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\1"), "a PAM"},
        {"hero.jpg", jpeg_header(), "a JPEG"},
        {"hero.bmp", bmp_header(), "a BMP"},
        {"hero.webp", webp_header(), "a WebP"},
        {"hero.ico", ico_header(), "an ICO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // sprite.cel lies there from the start, but only the last run names it.
        const Folder folder{{{"pal", palette}, {c.image, c.bytes}, {"sprite.cel", spritegif::cel_file({gem})}}};
        const Files inputs = folder.dir.files();
        const std::string line =
            std::string{c.image} + " is " + c.format + " image, not a sprite file (spritegif-encode makes sprite files from images)\n";
        // The layout differs from run to run, cel, auto and cow, and the message must not: the
        // image is recognised whatever layout is asked for, and in a listing too.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"-i", "cel", "pal", c.image}, {"-a", "auto", "pal", c.image}, {"-l", "cow", "pal", c.image}}) {
            SCOPED_TRACE(arguments.front());
            const auto result = folder.run(arguments);
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_EQ(result.standard_error, line);
            EXPECT_EQ(result.standard_output, "");
            // No picture and no script may be left behind by a run that had nothing to convert.
            EXPECT_EQ(folder.dir.files(), inputs);
        }
        // Beside a sprite file, which is converted all the same.
        const auto both = folder.run({"-i", "cel", "pal", c.image, "sprite.cel"});
        EXPECT_EQ(both.exit_status, 1);
        // With several inputs each message gets the name of its image in front, so the name stands
        // twice: "hero.gif: hero.gif is a GIF image, ...". The exit status stays 1 although
        // sprite.cel was converted.
        EXPECT_EQ(both.standard_error, std::string{c.image} + ": " + line + "sprite.cel: " + gem_report);
    }
}

// A file of no frames names itself once, alone or among others, and no script is made for it.
TEST(WrongInput, AFileOfNoFramesSaysSoAndMakesNoScript) {
    // Shorter than a grouped file's header: a cow walk finds no group in it.
    const Bytes tiny_cel = spritegif::cel_file({spritegif::draw({"##", "##"})});
    // The case of tiny.cel read as cow rests on this, so the test ends here if the writer ever
    // makes the file longer.
    ASSERT_LT(tiny_cel.size(), 32u);
    struct Case {
        const char* layout;
        const char* image;
        Bytes bytes;
    };
    // An empty file and a cel file whose directory counts no frames are different inputs, but both
    // get the same message.
    const std::vector<Case> cases{
        {"cel", "empty.cel", {}},
        {"cow", "empty.cow", {}},
        {"cl2", "empty.cl2", {}},
        {"auto", "empty.cl2", {}},
        {"cow", "tiny.cel", tiny_cel},
        {"cel", "none.cel", spritegif::cel_file({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string{c.layout} + " " + c.image);
        // The message names the layout that was used, which for auto is the one found: empty.cl2
        // has no bytes to judge by, so its name makes it cl2. The comparison goes through
        // std::string because two const char pointers would compare as addresses.
        const std::string layout = c.layout == std::string{"auto"} ? "cl2" : c.layout;
        // Another image, which the run converts all the same: of the layout given (or found).
        const bool cel = layout == "cel";
        const Bytes other = cel ? spritegif::cel_file({gem}) : layout == "cow" ? spritegif::cow_file({{gem}}) : spritegif::cl2_file({{gem}});
        // Under auto the second image needs the ending as well: a grouped file without one is
        // taken as cow, like d in the mixed folder.
        const std::string other_name = c.layout == std::string{"auto"} ? "other.cl2" : "other";
        const Folder folder{{{"pal", palette}, {c.image, c.bytes}, {other_name, other}}};
        const Files inputs = folder.dir.files();
        const std::string line = std::string{c.image} + ": no frames (is it a " + layout + " file?)\n";
        // Under auto the layout found is said before the message. A run with -q leaves that line
        // out, but still gives the message about the frames.
        const std::string said = c.layout == std::string{"auto"} ? std::string{c.image} + ": cl2\n" : "";
        for (const char* mode : {"-i", "-a", "-s", "-q"}) {
            SCOPED_TRACE(mode);
            const auto alone = folder.run({mode, c.layout, "pal", c.image});
            EXPECT_EQ(alone.exit_status, 1);
            EXPECT_EQ(alone.standard_error, (mode == std::string{"-q"} ? "" : said) + line);
            EXPECT_EQ(folder.dir.files(), inputs);
        }
        const auto among = folder.run({"-i", "-q", c.layout, "pal", c.image, other_name});
        EXPECT_EQ(among.exit_status, 1);
        // -q silences the reports of the other image. The message already begins with its file's
        // name, so it gets no second one in front, although there are two inputs.
        EXPECT_EQ(among.standard_error, line);
        Files made = inputs;
        // A cel file of one frame gives one picture and no script. The grouped layouts number
        // group and frame, and make a script, even for a single frame.
        const Files outputs = cel ? Files{"other.gif"} : Files{"other.bat", "other_000_000.gif"};
        made.insert(made.end(), outputs.begin(), outputs.end());
        // The outputs were added behind the inputs, so the list is sorted again to match the order
        // in which files() gives the names.
        std::sort(made.begin(), made.end());
        EXPECT_EQ(folder.dir.files(), made);
    }
}

// The 256 colours of a palette as the text of each kind.
std::string jasc_text(const Bytes& colours) {
    std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
    // Three bytes make a colour, so the size must be a multiple of 3, as it is for the 768 bytes
    // of the full palette.
    for (std::size_t k = 0; k < colours.size(); k += 3)
        text += std::to_string(colours[k]) + ' ' + std::to_string(colours[k + 1]) + ' ' + std::to_string(colours[k + 2]) + "\r\n";
    return text;
}

std::string gimp_text(const Bytes& colours) {
    // Laid out differently from the JASC text on purpose: a header with fields and a comment line,
    // tabs between the numbers and a name behind each colour. The name is the colour's index, k /
    // 3, so bytes 3 to 5 become "Index 1".
    std::string text = "GIMP Palette\nName: distinct\nColumns: 16\n#\n";
    for (std::size_t k = 0; k < colours.size(); k += 3)
        text += std::to_string(colours[k]) + '\t' + std::to_string(colours[k + 1]) + '\t' +
                std::to_string(colours[k + 2]) + "\tIndex " + std::to_string(k / 3) + '\n';
    return text;
}

// The raw colours, the count of colours used (all 256) and no transparent index.
Bytes act_bytes(const Bytes& colours) { return test_support::joined({colours, {0x01, 0x00, 0xFF, 0xFF}}); }

// Each kind of palette file gives the same colours: the converter's PPM streams (what the
// recording converter leaves as the GIFs) are the raw palette's.
TEST(Palettes, EveryKindGivesItsColoursToTheFrames) {
    // Two frames, so that the colours are seen to reach a later frame and not only the first.
    const Bytes cel = spritegif::cel_file({gem, gem});
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Case> cases{
        {"game.pal", palette}, {"game.jasc", text(jasc_text(palette))}, {"game.gpl", text(gimp_text(palette))},
        {"game.act", act_bytes(palette)}};
    const Bytes expected = test_support::ppm_of(gem.width, gem.height, gem.pixels, palette);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder{{{c.name, c.bytes}, {"hero.cel", cel}}};
        const auto result = folder.run({"-q", "cel", c.name, "hero.cel"});
        EXPECT_EQ(result.exit_status, 0);
        // The warning about a size other than 768 is for raw palettes only: the .act file has 768
        // + 4 = 772 bytes and must pass without it, as must the two texts.
        EXPECT_EQ(result.standard_error, "");
        EXPECT_EQ(folder.file("hero_000.gif"), expected);
        EXPECT_EQ(folder.file("hero_001.gif"), expected);
    }
}

// The three-argument form reads the first 768 bytes of any file as the colours, as it always has.
TEST(Palettes, TheThreeArgumentFormReadsEveryFileRaw) {
    const std::string jasc = jasc_text(palette);
    const Folder folder{{{"game.jasc", text(jasc)}, {"short.pal", Bytes(palette.begin(), palette.begin() + 412)},
                         {"hero.cel", spritegif::cel_file({gem})}}};
    for (const char* name : {"game.jasc", "short.pal"}) {
        SCOPED_TRACE(name);
        // No option at all, which is what makes this the three-argument form. The short palette
        // brings no warning here, unlike in the form with options.
        const auto result = folder.run({"cel", name, "hero.cel"});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, gem_report);
        // The expected colours come from the file's bytes as they are, so for game.jasc the
        // characters of the text itself serve as red, green and blue.
        const spritegif::Palette read = spritegif::palette_from_bytes(folder.file(name));
        const Bytes colours(read.begin(), read.end());
        // Both runs write hero.gif, so the second comparison also needs the second run to have
        // replaced the first one's output.
        EXPECT_EQ(folder.file("hero.gif"), test_support::ppm_of(gem.width, gem.height, gem.pixels, colours));
    }
}

TEST(Palettes, ARawPaletteOfAnotherSizeWarnsOnceAndADamagedTextOneEndsTheRun) {
    const Bytes cel = spritegif::cel_file({gem});
    struct Case {
        const char* name;
        Bytes bytes;
        int status;
        std::string messages;
        Files made;
    };
    const std::string damaged = "JASC-PAL\r\n0100\r\n256\r\n1 2 3\r\n4 5 300\r\n";
    const std::vector<Case> cases{
        {"short.pal", Bytes(palette.begin(), palette.begin() + 412), 0,
         "short.pal: 412 bytes, not 768: the missing colours are black\n", {"a.gif", "b.gif"}},
        {"empty.pal", {}, 0, "empty.pal: 0 bytes, not 768: the missing colours are black\n", {"a.gif", "b.gif"}},
        {"long.pal", Bytes(1000, 5), 0, "long.pal: 1000 bytes, not 768: the bytes past 768 are not read\n",
         {"a.gif", "b.gif"}},
        {"bad.jasc", text(damaged), 1, "bad palette bad.jasc: line 5: red, green and blue of 0 to 255 wanted\n", {}},
        {"bad.gpl", text("GIMP Palette\n1 2 3\n4 5\n"), 1,
         "bad palette bad.gpl: line 3: red, green and blue of 0 to 255 wanted\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder{{{c.name, c.bytes}, {"a.cel", cel}, {"b.cel", cel}}};
        const auto result = folder.run({"-q", "-i", "cel", c.name, "a.cel", "b.cel"});
        EXPECT_EQ(result.exit_status, c.status);
        EXPECT_EQ(result.standard_error, c.messages);
        // The inputs, the palette among them, plus what the case should make. A damaged palette
        // has an empty list: neither image is converted.
        Files expected{"a.cel", "b.cel", c.name};
        expected.insert(expected.end(), c.made.begin(), c.made.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.dir.files(), expected);
    }
}

// --no-clobber: an image any of whose outputs is there already is skipped whole, named in its
// line, and the others go on; without it every output is replaced.
TEST(NoClobber, SkipsAnImageWhoseOutputIsThereAndNothingOfItIsWritten) {
    const Bytes cel = spritegif::cel_file({gem, gem});
    // Content that no conversion writes, so a kept file and a replaced one can be told apart by
    // their bytes.
    const Bytes old = text("old\n");
    struct Case {
        std::vector<std::string> options;
        const char* existing;
        Files outputs;  // of hero.cel
    };
    // The file in the way is a different kind of output from case to case: a later frame, the
    // script, the single animation, the first frame, and the data beside a sheet. Any one of them
    // must hold back the whole image.
    const std::vector<Case> cases{
        {{}, "hero_001.gif", {"hero.bat", "hero_000.gif", "hero_001.gif"}},
        {{"-i"}, "hero.bat", {"hero.bat", "hero_000.gif", "hero_001.gif"}},
        {{"-a"}, "hero.gif", {"hero.gif"}},
        {{"-f", "png"}, "hero_000.png", {"hero_000.png", "hero_001.png"}},
        {{"-s"}, "hero.json", {"hero.json", "hero.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        const Folder folder{{{"pal", palette}, {"hero.cel", cel}, {"other.cel", cel}, {c.existing, old}}};
        const auto before = contents(folder);
        std::vector<std::string> arguments = c.options;
        // The image names come last, so that the push_back below adds one more image to the same
        // command.
        arguments.insert(arguments.end(), {"-q", "--no-clobber", "cel", "pal", "hero.cel"});

        const auto alone = folder.run(arguments);

        EXPECT_EQ(alone.exit_status, 1);
        EXPECT_EQ(alone.standard_error, "hero.cel: skipped, " + std::string{c.existing} + " exists (--no-clobber)\n");
        // Bytes are compared as well as names, so neither a new output nor a rewritten old one
        // goes unnoticed.
        EXPECT_EQ(contents(folder), before);

        arguments.push_back("other.cel");
        const auto among = folder.run(arguments);
        EXPECT_EQ(among.exit_status, 1);
        EXPECT_EQ(among.standard_error, "hero.cel: skipped, " + std::string{c.existing} + " exists (--no-clobber)\n");
        EXPECT_EQ(folder.file(c.existing), old);
        // More files than before can only be outputs of other.cel, as the line above has shown the
        // old file unchanged and hero.cel was reported as skipped.
        EXPECT_GT(folder.dir.files().size(), before.size());

        // The same command without the option, in the same folder. By now the outputs of other.cel
        // exist too, so this run has to replace files of both images to end with status 0.
        arguments.erase(std::find(arguments.begin(), arguments.end(), "--no-clobber"));
        const auto replacing = folder.run(arguments);
        EXPECT_EQ(replacing.exit_status, 0);
        EXPECT_NE(folder.file(c.existing), old);
        for (const std::string& output : c.outputs) EXPECT_TRUE(fs::exists(folder.dir / output)) << output;
    }
}

// The outputs are those of the walk: a file that fails after frame 0 keeps frame 1's name free.
TEST(NoClobber, LooksOnlyAtTheOutputsTheConversionWouldMake) {
    // The second frame has no runs at all, so the conversion writes frame 0 and then fails with
    // "no segs" before it has a picture for half_001.gif.
    const Bytes half = spritegif::frame_directory_with_frames({spritegif::encode_cel_runs(gem), {}}, true);
    const Folder folder{{{"pal", palette}, {"half.cel", half}, {"half_001.gif", text("old\n")}}};

    const auto result = folder.run({"-i", "-q", "--no-clobber", "cel", "pal", "half.cel"});

    EXPECT_EQ(result.exit_status, 1);
    // The status is 1 because of the frame that fails. A skipped image would have given the
    // --no-clobber line instead and left half_000.gif unwritten.
    EXPECT_EQ(result.standard_error, "no segs\n");
    EXPECT_EQ(folder.dir.files(), (Files{"half.cel", "half_000.gif", "half_001.gif", "pal"}));
    EXPECT_EQ(folder.file("half_001.gif"), text("old\n"));
}

#ifndef _WIN32
TEST(NoClobber, ALinkThatLeadsNowhereCountsAsThere) {
    const Folder folder{{{"pal", palette}, {"hero.cel", spritegif::cel_file({gem})}}};
    // The target is relative to the link's own folder, and no such file is made. fs::exists
    // follows links and would say that hero.gif is not there, so the link itself has to be looked
    // at.
    fs::create_symlink("nowhere.gif", folder.dir / "hero.gif");

    const auto result = folder.run({"-i", "--no-clobber", "cel", "pal", "hero.cel"});

    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, "hero.cel: skipped, hero.gif exists (--no-clobber)\n");
    // Writing to hero.gif through the link would have created this file.
    EXPECT_FALSE(fs::exists(folder.dir / "nowhere.gif"));
}
#endif

}  // namespace

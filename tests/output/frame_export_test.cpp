#include "output/frame_export.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "core/sprite_stream.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

namespace fs = std::filesystem;
using spritegif::Picture;
using test_support::Bytes;
using test_support::Converter;
using test_support::one_frame_file;
using test_support::report_line;
using test_support::ScratchDirectory;
using test_support::SpriteFolder;
using Files = std::vector<std::string>;

// Breaks at 1 and 2, then 800 full skips: a column whose PPM stream, over 300 KB, fills the
// pipe long before its end.
Bytes tall_column_runs() {
    Bytes runs{0x01, 1, 0x01, 1};
    runs.insert(runs.end(), 800, 0x80);
    return runs;
}
const std::string tall_column_report = report_line(102402, 1, 102402);

const Picture four_by_three = spritegif::draw({
    "#..#",
    "####",
    "#..#",
});
const Picture three_by_two = spritegif::draw({
    "#.#",
    "###",
});
const std::string two_frame_reports = report_line(12, 4, 3) + report_line(6, 3, 2);

// Converts hero.cel in a folder of its own.
class FrameExport : public testing::Test, protected SpriteFolder {
protected:
    test_support::RunResult convert(const Bytes& sprite, Converter converter = Converter::recording,
                                    const std::vector<std::string>& environment = {}) const {
        return SpriteFolder::convert("cel", "hero.cel", sprite, converter, environment);
    }
    Bytes gif(const std::string& name) const { return file(name); }
};

TEST_F(FrameExport, TwoByOneFrameIsExactly17BytesOfPpm) {
    palette.assign(768, 0);
    palette[3 * 3] = 0x12, palette[3 * 3 + 1] = 0x34, palette[3 * 3 + 2] = 0x56;
    palette[10 * 3] = 0x0A, palette[10 * 3 + 1] = 0x0B, palette[10 * 3 + 2] = 0x0C;
    // A literal run of 2 then an empty one: a break at 2, so the width is 2 and the height 1.
    const auto result = convert(one_frame_file({0x02, 3, 10, 0x00}));

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, report_line(2, 2, 1));
    EXPECT_EQ(gif("hero.gif"), (Bytes{0x50, 0x36, 0x0A, 0x32, 0x20, 0x31, 0x0A, 0x32, 0x35, 0x35, 0x0A, 0x12, 0x34,
                                      0x56, 0x0A, 0x0B, 0x0C}));
}

TEST_F(FrameExport, RowsGoTopFirstAndAPartialTopRowIsLeftOut) {
    struct Case {
        const char* name;
        Bytes runs;
        int width;
        int height;
        std::vector<std::uint8_t> indices_top_first;
    };
    const Case cases[] = {
        {"raster 1 2 3 4 at width 2", {0x02, 1, 2, 0x02, 3, 4, 0x00}, 2, 2, {3, 4, 1, 2}},
        {"15 places at width 4",
         {0x04, 1, 2, 3, 4, 0x04, 5, 6, 7, 8, 0x07, 9, 10, 11, 12, 13, 14, 15},
         4,
         3,
         {9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = convert(one_frame_file(c.runs));
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(gif("hero.gif"), test_support::ppm_of(c.width, c.height, c.indices_top_first, palette));
    }
}

// Every index in turn, so that each palette entry is written somewhere, and no transparent
// pixel, so that each row ends in a break.
Picture every_index_in_turn(int width, int height) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    for (int k = 0; k < width * height; ++k) picture.pixels.push_back(static_cast<std::uint8_t>(1 + k % 255));
    return picture;
}

TEST_F(FrameExport, LargeFramesAreStreamedPixelForPixel) {
    struct Case {
        const char* name;
        int width;
        int height;
    };
    const Case cases[] = {
        {"640 x 480, rows that cross the writer's blocks", 640, 480},
        {"rows far wider than a block", 40000, 3},
        {"one column", 1, 3000},
        {"rows of an odd width", 333, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = every_index_in_turn(c.width, c.height);
        const auto result = convert(spritegif::cel_file({picture}));
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(gif("hero.gif"), test_support::ppm_of(c.width, c.height, picture.pixels, palette));
    }
}

TEST_F(FrameExport, ConverterGetsTwoArgumentsThePpmOnItsInputAndTheGifAsItsOutput) {
    if (!test_support::shell_script_converters) GTEST_SKIP() << "the converter is a POSIX shell script";
    const fs::path log = dir / "arguments";

    const auto result = convert_with_converter(
        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"$ARGUMENT_LOG\"\nexec cat\n", "cel", "hero.cel",
        spritegif::cel_file({four_by_three, three_by_two}), {"ARGUMENT_LOG=" + log.string()});

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, two_frame_reports);
    EXPECT_EQ(test_support::read_text(log), "2\n-t\n0,0,0\n2\n-t\n0,0,0\n");
    EXPECT_EQ(gif("hero_000.gif"), ppm(four_by_three));
    EXPECT_EQ(gif("hero_001.gif"), ppm(three_by_two));
}

TEST_F(FrameExport, RecordingConverterLogsItsArgumentsOncePerFrame) {
    const fs::path log = dir / "arguments";
    const auto result = convert(spritegif::cel_file({four_by_three, three_by_two}), Converter::recording,
                                {"RECORDING_LOG=" + log.string()});

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(test_support::read_text(log), "-t 0,0,0\n-t 0,0,0\n");
}

// The converter reads its input, then lists its descriptors into the GIF. The shell has some of
// its own, and the test runner may pass on others; none may be a second end of our pipe, a
// second GIF descriptor or one of our input files.
TEST_F(FrameExport, ConverterInheritsNoDescriptorOfOursBesidesItsInputAndOutput) {
    if (!test_support::shell_script_converters) GTEST_SKIP() << "the converter is a POSIX shell script";
    const auto result = convert_with_converter("#!/bin/sh\ncat > /dev/null\nls -l /proc/$$/fd\n", "cel", "hero.cel",
                                               one_frame_file({0x01, 1, 0x01, 1}));
    ASSERT_EQ(result.exit_status, 0);

    std::istringstream listing{test_support::read_text(dir / "hero.gif")};
    std::vector<std::pair<std::string, std::string>> descriptors;  // number, target
    for (std::string line; std::getline(listing, line);) {
        const auto arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        const auto number_start = line.rfind(' ', arrow - 1) + 1;
        descriptors.emplace_back(line.substr(number_start, arrow - number_start), line.substr(arrow + 4));
    }
    std::string input_pipe;
    for (const auto& [number, target] : descriptors)
        if (number == "0") input_pipe = target;
    ASSERT_TRUE(input_pipe.starts_with("pipe:")) << input_pipe;
    for (const auto& [number, target] : descriptors) {
        SCOPED_TRACE("descriptor " + number + " -> " + target);
        const bool input = number == "0";
        const bool output = number == "1";
        EXPECT_TRUE(input || target != input_pipe);  // neither end of our pipe a second time
        EXPECT_TRUE(output || !target.ends_with("/hero.gif"));
        EXPECT_FALSE(target.ends_with("/hero.cel"));
        EXPECT_FALSE(target.ends_with("/pal"));
    }
}

TEST_F(FrameExport, FailedConverterLeavesNoGifAndEndsTheConversion) {
    struct Case {
        const char* name;
        Converter converter;
        std::vector<std::string> environment;
    };
    const Case cases[] = {
        {"no ppmtogif to start", Converter::none, {}},
        {"exits with status 3", Converter::recording, {"RECORDING_EXIT=3"}},
#ifdef _WIN32
        // The code that a crashed program ends with: an exit code with its top bit set.
        {"ends with an access violation's code", Converter::recording, {"RECORDING_EXIT=-1073741819"}},
#else
        {"killed by SIGTERM", Converter::recording, {"RECORDING_SIGNAL=TERM"}},
        // We ignore SIGPIPE; the converter must not inherit that.
        {"killed by SIGPIPE", Converter::recording, {"RECORDING_SIGNAL=PIPE"}},
        // Nor SIGXFSZ, which we ignore so that a file-size limit is a write error of ours.
        {"killed by SIGXFSZ", Converter::recording, {"RECORDING_SIGNAL=XFSZ"}},
#endif
        {"stops reading early and exits with status 1", Converter::recording,
         {"RECORDING_READ_BYTES=5", "RECORDING_EXIT=1"}},
        // The stream is far larger than a pipe holds, so the writes after its end break.
        {"stops reading early and exits with status 0", Converter::recording, {"RECORDING_READ_BYTES=5"}},
        {"reads nothing and exits with status 0", Converter::recording, {"RECORDING_READ_BYTES=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = convert(one_frame_file(tall_column_runs()), c.converter, c.environment);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, tall_column_report + "can't create ppmtogif -t 0,0,0 > hero.gif\n");
        EXPECT_EQ(dir.files(), (Files{"hero.cel", "pal"}));
    }
}

// A later frame that fails leaves the GIFs before it and no GIF of its own.
void expect_second_frame_failed(const test_support::RunResult& result, const SpriteFolder& folder,
                                const Files& files) {
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, two_frame_reports + "can't create ppmtogif -t 0,0,0 > hero_001.gif\n");
    EXPECT_EQ(folder.dir.files(), files);
    EXPECT_EQ(folder.file("hero_000.gif"), folder.ppm(four_by_three));
}

TEST_F(FrameExport, ConverterFailingForTheSecondFrameKeepsTheFirstGif) {
    if (!test_support::shell_script_converters) GTEST_SKIP() << "the converter is a POSIX shell script";
    // Succeeds the first time it runs and fails from then on.
    const std::string fails_second_time =
        "#!/bin/sh\ncat\nmarker=\"${0%/*}/ran\"\n[ -e \"$marker\" ] && exit 4\n: > \"$marker\"\n";

    const auto result =
        convert_with_converter(fails_second_time, "cel", "hero.cel", spritegif::cel_file({four_by_three, three_by_two}));

    expect_second_frame_failed(result, *this, {"hero.cel", "hero_000.gif", "pal"});
}

TEST_F(FrameExport, SecondGifThatCannotBeCreatedKeepsTheFirstGif) {
    fs::create_directory(dir / "hero_001.gif");

    const auto result = convert(spritegif::cel_file({four_by_three, three_by_two}));

    expect_second_frame_failed(result, *this, {"hero.cel", "hero_000.gif", "pal"});
    EXPECT_TRUE(fs::is_directory(dir / "hero_001.gif"));
}

// No shell runs the converter, so the name is a file name whatever it holds; the message
// quotes it as a POSIX shell would need it.
TEST(FrameExportNames, ShellSyntaxInTheNameIsJustPartOfTheFileName) {
#ifdef _WIN32
    GTEST_SKIP() << "'*' is no file name character on Windows, whose messages quote for its interpreter";
#endif
    const std::string image = "it's $x; rm *.cel";
    const std::string gif = "it's $x; rm *.gif";
    struct Case {
        const char* name;
        Converter converter;
        int exit_status;
        std::string message;
        Files files;
    };
    const Case cases[] = {
        {"converted", Converter::recording, 0, "", {image, gif, "pal"}},
        {"converter missing", Converter::none, 1,
         "can't create ppmtogif -t 0,0,0 > 'it'\\''s $x; rm *.gif'\n", {image, "pal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteFolder folder;

        const auto result = folder.convert("cel", image, one_frame_file({0x01, 1, 0x01, 1}), c.converter);

        EXPECT_EQ(result.exit_status, c.exit_status);
        EXPECT_EQ(result.standard_error, report_line(2, 1, 2) + c.message);
        EXPECT_EQ(folder.dir.files(), c.files);
    }
}

// A name of 255 characters is the longest a file may have here; with "_000" it is too long.
TEST_F(FrameExport, NameTheFileSystemRefusesGivesCantCreate) {
    const std::string stem(251, 'h');
    const auto result = SpriteFolder::convert("cel", stem + ".cel", spritegif::cel_file({four_by_three, three_by_two}));

    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, report_line(12, 4, 3) + "can't create ppmtogif -t 0,0,0 > " + stem + "_000.gif\n");
    EXPECT_EQ(dir.files(), (Files{stem + ".cel", "pal"}));
}

// In process, for sizes that no decoded frame has: only the recording converter is on PATH.
class ExportInProcess : public testing::Test {
protected:
    ScratchDirectory dir;
    std::string saved_path;

    void SetUp() override {
        if (const char* path = std::getenv("PATH")) saved_path = path;
        test_support::set_environment_variable("PATH", test_support::recording_converter_directory().string());
    }
    void TearDown() override { test_support::set_environment_variable("PATH", saved_path); }
};

TEST_F(ExportInProcess, NoRowsOrEmptyRowsGiveTheHeaderAlone) {
    struct Case {
        int width;
        int height;
        const char* ppm;
    };
    const Case cases[] = {
        {3, 0, "P6\n3 0\n255\n"},
        {0, 5, "P6\n0 5\n255\n"},
        {-2, 3, "P6\n-2 3\n255\n"},
        {4, -1, "P6\n4 -1\n255\n"},
        {-7, -7, "P6\n-7 -7\n255\n"},
    };
    const std::vector<std::uint8_t> raster(64, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ppm);
        const std::string output_name = (dir / "frame").string();
        spritegif::export_frame(output_name + ".gif", raster, c.width, c.height, spritegif::Palette{},
                                spritegif::InputFiles{});
        EXPECT_EQ(test_support::read_text(output_name + ".gif"), c.ppm);
    }
}

// A stream that takes every byte, and one whose writes fail once its buffer is full.
TEST(WritePpm, SaysWhetherTheStreamTookEveryWrite) {
    const std::vector<std::uint8_t> raster(640 * 480, 7);
    struct Case {
        const char* device;
        bool accepted;
    };
    const Case cases[] = {{"/dev/null", true}, {"/dev/full", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        std::FILE* stream = std::fopen(c.device, "wb");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(spritegif::write_ppm(stream, raster, 640, 480, spritegif::Palette{}), c.accepted);
        std::fclose(stream);
    }
}

}  // namespace

/*
 * Checks how cel sprite files are turned into pictures, from the bytes of the frame directory and
 * its runs to the exit status, the report lines and the files left behind. The CelConversion and
 * CelFile tests build a sprite by hand or with the encoder, run the program on it in a folder of
 * the test's own, and compare standard error and the folder's listing. The last two tests call the
 * decoder and the width search directly, without running the program. Two rules explain the
 * expected numbers: a break lies where a run follows a shorter-than-full run of its own kind, and
 * the width is a common divisor of the distances between breaks. Runs fill a picture from its
 * bottom row upwards.
 */
#include "core/cel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "drawn_picture.hpp"
#include "core/sprite_stream.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

namespace fs = std::filesystem;
using spritegif::Picture;
using test_support::Bytes;
using test_support::joined;
using test_support::one_frame_file;
using test_support::report_line;
using test_support::SpriteFolder;
using Files = std::vector<std::string>;

constexpr std::uint32_t one_frame_data = 12;  // count, start and end words

// A directory with the given words (count first) followed by data, for frames that no sprite
// tool would write.
Bytes hand_made(const std::vector<std::uint32_t>& words, const Bytes& data = {}) {
    // The data lands directly behind the words, so its offset is four times their number: three
    // words put it at 12, four words (two frames) at 16. Offsets passed in words have to agree
    // with that.
    Bytes file;
    for (const std::uint32_t word : words) spritegif::append_u32(file, word);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Parentheses are needed here: braces would ask for a list of two elements instead of count copies
// of one byte.
Bytes repeated(std::size_t count, std::uint8_t byte) { return Bytes(count, byte); }


// Every row begins and ends drawn, so each row's first run follows a drawn one: breaks at 4 and 8.
const Picture four_by_three = spritegif::draw({
    "#..#",
    "####",
    "#..#",
});
// The arguments are the number of places the runs cover, then width and height: 4 x 3 covers 12.
// With a partial row the first exceeds width times height.
const std::string four_by_three_report = report_line(12, 4, 3);
// One break, at 3.
const Picture three_by_two = spritegif::draw({
    "#.#",
    "###",
});
const std::string three_by_two_report = report_line(6, 3, 2);

// Converts the sprite file written as `image` in a folder of its own.
class CelConversion : public testing::Test, protected SpriteFolder {
protected:
    // Hides the base's convert, which is why the call inside is qualified. Cases looped over
    // within one TEST_F share the fixture's folder, and each call writes its sprite under the same
    // default name.
    test_support::RunResult convert(const Bytes& sprite, const std::string& image = "hero.cel") const {
        return SpriteFolder::convert("cel", image, sprite);
    }
    Bytes gif(const std::string& name) const { return file(name); }
};

// 12 bytes of runs: literal 2, skip 2, literal 2, literal 2, skip 2, skip 2. Breaks lie at 6
// (literal after a short literal) and 10 (skip after a short skip): distances 6 and 4, width 2.
TEST_F(CelConversion, TwelveBytesOfRunsGiveTwoWideAndSixHigh) {
    // The breaks cut at 6 and 10, so the distances are 6 from the start and 4 from the first
    // break; their largest common divisor is 2, and 12 places over 2 give 6 rows.
    const Bytes runs{0x02, 1, 2, 0xFE, 0x02, 1, 2, 0x02, 1, 2, 0xFE, 0xFE};

    const auto result = convert(one_frame_file(runs));

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, report_line(12, 2, 6));
    EXPECT_EQ(dir.files(), (Files{"hero.cel", "hero.gif", "pal"}));
    // Drawn top row first, so it reads backwards from the runs: the first literal 1, 2 is the
    // bottom row, the first skip the row above it, and the two closing skips are the two empty
    // rows on top.
    EXPECT_EQ(gif("hero.gif"), ppm(spritegif::draw({
                                   "..",
                                   "..",
                                   "#+",
                                   "#+",
                                   "..",
                                   "#+",
                               },
                               "#+")));
}

TEST_F(CelConversion, OneFrameFileHasNoHeaderNoNumberAndNoScript) {
    const auto result = convert(spritegif::cel_file({four_by_three}));

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, four_by_three_report);
    EXPECT_EQ(dir.files(), (Files{"hero.cel", "hero.gif", "pal"}));
    EXPECT_EQ(gif("hero.gif"), ppm(four_by_three));
}

// The encoder fills frame headers with 0xA5, a skip run of 91 were it decoded.
TEST(CelFile, FramesOfTwoFrameFilesSkipHeadersAreNumberedAndMerged) {
    struct Case {
        const char* image;
        const char* stem;
        const char* script_name;
        const char* script;
    };
    // A name with a space is put in quotes, and its percent sign is doubled because a batch file
    // would otherwise take it as the start of a variable or argument. Lines end in CR LF, and the
    // GIFs are merged before they are deleted.
    const Case cases[] = {
        {"hero.cel", "hero", "hero.bat",
         "gifmerge -0,0,0 -20 -l0 hero_000.gif hero_001.gif > hero.gif\r\n"
         "del hero_000.gif\r\n"
         "del hero_001.gif\r\n"},
#ifdef _WIN32
        // Where "/" and "\" part a path alike, the lines carry "\", which del cannot take for a switch.
        {"gfx/hero.cel", "gfx/hero", "gfx/hero.bat",
         "gifmerge -0,0,0 -20 -l0 gfx\\hero_000.gif gfx\\hero_001.gif > gfx\\hero.gif\r\n"
         "del gfx\\hero_000.gif\r\n"
         "del gfx\\hero_001.gif\r\n"},
#else
        {"gfx/hero.cel", "gfx/hero", "gfx/hero.bat",
         "gifmerge -0,0,0 -20 -l0 gfx/hero_000.gif gfx/hero_001.gif > gfx/hero.gif\r\n"
         "del gfx/hero_000.gif\r\n"
         "del gfx/hero_001.gif\r\n"},
#endif
        {"100% hero.cel", "100% hero", "100% hero.bat",
         "gifmerge -0,0,0 -20 -l0 \"100%% hero_000.gif\" \"100%% hero_001.gif\" > \"100%% hero.gif\"\r\n"
         "del \"100%% hero_000.gif\"\r\n"
         "del \"100%% hero_001.gif\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // A new folder for each case keeps the GIFs and script of one image name out of the next
        // case's listing.
        const SpriteFolder folder;
        // Only the gfx cases need this directory. The listing is of files, so the empty directory
        // does not show up in the other cases.
        fs::create_directory(folder.dir / "gfx");

        const auto result = folder.convert("cel", c.image, spritegif::cel_file({four_by_three, three_by_two}));

        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, four_by_three_report + three_by_two_report);
        const std::string stem = c.stem;
        Files expected{"pal", c.image, stem + "_000.gif", stem + "_001.gif", c.script_name};
        // The listing is compared element by element and comes in sorted order, while the place of
        // "pal" among these names changes with the stem.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.dir.files(), expected);
        EXPECT_EQ(folder.file(stem + "_000.gif"), folder.ppm(four_by_three));
        EXPECT_EQ(folder.file(stem + "_001.gif"), folder.ppm(three_by_two));
        EXPECT_EQ(folder.text(c.script_name), c.script);
    }
}

TEST_F(CelConversion, CountOfZeroOrWithTopBitSetConvertsNothing) {
    // The count is taken as signed: 0x80000000 and 0xFFFFFFFE (-2) are negative, so like 0 they
    // leave no frame to convert, and that is a success. The frame behind the count is a valid one,
    // two literal runs with a break at 1, so a count of 1 would have left a GIF and a report.
    for (const std::uint32_t count : {0u, 0x80000000u, 0xFFFFFFFEu}) {
        SCOPED_TRACE(count);
        const auto result = convert(hand_made({count, one_frame_data, one_frame_data + 4}, {0x01, 1, 0x01, 1}));
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, "");
        EXPECT_EQ(dir.files(), (Files{"hero.cel", "pal"}));
    }
}

TEST_F(CelConversion, BadFramesEndTheConversionWithoutAReport) {
    constexpr std::size_t raster_places = std::size_t{1} << 20;
    // 1048576 / 128 = 8192 skips of the longest kind cover the raster exactly, so one more skip of
    // a single place is the first to go over.
    constexpr std::size_t full_skips_in_raster = raster_places / 128;
    struct Case {
        const char* name;
        Bytes sprite;
        const char* message;
    };
    // Three stages can fail, each with its own message. A frame whose end is not behind its start
    // has no segments; with two frames, the 10 header bytes count as well, so 16 to 26 leaves
    // nothing. Runs without a break give no width to search for: a full run (0x7F or 0x80)
    // followed by its own kind makes none. A distance of 0, from empty runs, has no usable
    // divisor: in 0x01 1, 0x00, 0x01 1 both breaks lie at 1. The size limit holds for the number
    // of runs as well as for the places covered.
    const Case cases[] = {
        {"one frame ending where it starts", hand_made({1, 12, 12}, {0x01, 1, 0x01, 1}), "no segs\n"},
        {"one frame ending before it starts", hand_made({1, 13, 12}, {0x01, 1, 0x01, 1}), "no segs\n"},
        {"first of two frames no longer than its header",
         hand_made({2, 16, 26, 40}, joined({repeated(10, 0xA5), {0x01, 1, 0x01, 1}})), "no segs\n"},
        {"a single run", one_frame_file({0x03, 1, 1, 1}), "no breaks\n"},
        {"kinds alternating throughout", one_frame_file({0x01, 1, 0xFF, 0x01, 1, 0xFF}), "no breaks\n"},
        {"same kinds only after full runs",
         one_frame_file(joined({{0x7F}, repeated(127, 1), {0x01, 1, 0x80, 0xFF}})), "no breaks\n"},
        {"two empty literal runs first: a break at 0", one_frame_file({0x00, 0x00, 0x01, 1}), "no width\n"},
        {"two breaks at one offset", one_frame_file({0x01, 1, 0x00, 0x01, 1}), "no width\n"},
        {"empty runs in a row after a longer distance", one_frame_file({0xFD, 0x00, 0x00, 0x00, 0x01, 1}),
         "no width\n"},
        {"as many empty runs as the segment list holds: they fit, the break at 0 decides",
         one_frame_file(repeated(raster_places, 0x00)), "no width\n"},
        {"one empty run more", one_frame_file(repeated(raster_places + 1, 0x00)), "frame too big\n"},
        {"runs covering one place more than the raster",
         one_frame_file(joined({repeated(full_skips_in_raster, 0x80), {0xFF}})), "frame too big\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = convert(c.sprite);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.message);
        // No GIF may be left by a frame that fails, not even an empty one; the sprite and the
        // palette are the whole listing after each case.
        EXPECT_EQ(dir.files(), (Files{"hero.cel", "pal"}));
    }
}

TEST_F(CelConversion, FrameFillingTheRasterExactlyConverts) {
    // Two one-place skips (breaks at 1 and 2, width 1), then 8191 full skips and one of 126.
    const Bytes runs = joined({{0xFF, 0xFF}, repeated(8191, 0x80), {0x82}});

    // 2 + 8191 x 128 + 126 = 1048576, the last size that fits. The full skips follow each other
    // without a break, so the distances stay 1 and 1.
    const auto result = convert(one_frame_file(runs));

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, report_line(1048576, 1, 1048576));
    // The .gif files in these tests hold PPM data: the header text, then three bytes for each
    // pixel. Comparing the size is enough to show that the whole raster was written.
    EXPECT_EQ(gif("hero.gif").size(), std::string_view{"P6\n1 1048576\n255\n"}.size() + 3u * 1048576u);
}

TEST_F(CelConversion, WidthIsTheCommonDivisorOfBreakDistances) {
    struct Case {
        const char* name;
        Bytes runs;
        std::string report;
    };
    // Places behind the last break count for the length but not for the width. In the first case
    // the runs end at 127, 128, 129 and 130, and only the two skips meeting at 129 make a break;
    // with 126 instead of 127 the first run is no longer full, which adds a break at 126 and
    // leaves distances 126 and 2. Height is rounded down: 15 places at width 4 give 3 rows, and
    // the last 3 places are dropped.
    const Case cases[] = {
        // A full run ends no row: the only break lies at 129.
        {"literal 127 then literal", joined({{0x7F}, repeated(127, 1), {0x01, 1, 0xFF, 0xFF}}), report_line(130, 129, 1)},
        {"literal 126 then literal: breaks at 126 and 128",
         joined({{0x7E}, repeated(126, 1), {0x01, 1, 0xFF, 0xFF}}), report_line(129, 2, 64)},
        {"skip 128 then skip", {0x80, 0xFF, 0x01, 1, 0x01, 1}, report_line(131, 130, 1)},
        {"skip 127 then skip: breaks at 127 and 129", {0x81, 0xFF, 0x01, 1, 0x01, 1}, report_line(130, 1, 130)},
        {"distances 3 and 4", {0x03, 1, 1, 1, 0x04, 1, 1, 1, 1, 0x01, 1}, report_line(8, 1, 8)},
        {"distances 4 and 4, length 15: a partial row",
         {0x04, 1, 1, 1, 1, 0x04, 1, 1, 1, 1, 0x07, 1, 1, 1, 1, 1, 1, 1}, report_line(15, 4, 3)},
        // 7813 full skips reach 1,000,064; a skip of 2 then a skip of 1 breaks at 1,000,066.
        // The search starts at 1,000,000, so the width is 1,000,066 / 2.
        {"single break above 1000000", joined({repeated(7813, 0x80), {0xFE, 0xFF}}), report_line(1000067, 500033, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = convert(one_frame_file(c.runs));
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, c.report);
        EXPECT_EQ(dir.files(), (Files{"hero.cel", "hero.gif", "pal"}));
    }
}

TEST_F(CelConversion, LiteralRunCrossingTheEndIsReadWholeAndEndsTheFrame) {
    // The frame ends one byte into the literal run of 5; the run after it is never read.
    const Bytes runs{0x01, 1, 0x01, 2, 0x05, 3, 4, 5, 6, 7, 0x01, 9};
    // The end offset is checked between runs only: at +5 just the run byte 0x05 lies inside the
    // frame, yet its five places are all taken. That gives 1 + 1 + 5 = 7 places, with breaks at 1
    // and 2.
    const auto result = convert(hand_made({1, one_frame_data, one_frame_data + 5}, runs));

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, report_line(7, 1, 7));
    EXPECT_EQ(gif("hero.gif"), ppm(spritegif::draw({"7", "6", "5", "4", "3", "2", "1"}, "1234567")));
}

TEST_F(CelConversion, DataCutShortByTheEndOfTheFileReadAs255) {
    // The file ends before the third byte of the literal run of 3, and the frame three bytes
    // later: index 255, then two one-place skips.
    const Bytes runs{0x01, 7, 0x01, 7, 0x03, 5, 6};
    // Seven bytes are there and ten are claimed. The eighth completes the literal as index 255;
    // the ninth and tenth are read as run bytes 0xFF, each skipping one place, which makes 2 + 3 +
    // 2 = 7 places. The skips come last and so are the two top rows.
    const auto result = convert(hand_made({1, one_frame_data, one_frame_data + 10}, runs));

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, report_line(7, 1, 7));
    EXPECT_EQ(gif("hero.gif"), test_support::ppm_of(1, 7, {0, 0, 255, 6, 5, 7, 7}, palette));
}

TEST_F(CelConversion, EndOffsetIsComparedUnsigned) {
    // From 0x7FFFFFFE to 0x80000002: four one-place skips read past the end of the file.
    const auto result = convert(hand_made({1, 0x7FFFFFFE, 0x80000002}));

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, report_line(4, 1, 4));
}

TEST_F(CelConversion, FrameBeyondTwoGibibytesIsRead) {
    // 3 GiB, past what a signed 32-bit offset can reach. The runs are those of the 2 x 6 frame
    // above, so the same report shows they were read from the right place.
    constexpr std::uint32_t far_offset = 0xC0000000;
    const Bytes runs{0x02, 1, 2, 0xFE, 0x02, 1, 2, 0x02, 1, 2, 0xFE, 0xFE};
    test_support::write_file(dir / "hero.cel", hand_made({1, far_offset, far_offset + 12}));
    std::FILE* sparse = std::fopen((dir / "hero.cel").string().c_str(), "r+b");
    ASSERT_NE(sparse, nullptr);
    // Seeking far past the end before writing leaves a gap, which a file system with sparse files
    // need not store.
    ASSERT_EQ(fseeko(sparse, off_t{far_offset}, SEEK_SET), 0);
    std::fwrite(runs.data(), 1, runs.size(), sparse);
    // Buffered bytes may reach the file only on closing, so a failed write can show here, and the
    // program must not start before it.
    ASSERT_EQ(std::fclose(sparse), 0);

    // Started directly, because convert takes the whole sprite as bytes in memory and would write
    // the file anew.
    const auto result = test_support::run_spritegif({"cel", "pal", "hero.cel"}, dir.path());

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, report_line(12, 2, 6));
}

TEST_F(CelConversion, FailingFrameKeepsTheGifsBeforeItAndTheOldScript) {
    const Bytes old_script{'o', 'l', 'd'};
    test_support::write_file(dir / "hero.bat", old_script);
    // The first frame is good and the second is a single literal run, which has no break. The
    // failure therefore comes after one GIF is already written.
    const Bytes sprite = spritegif::frame_directory_with_frames(
        {spritegif::encode_cel_runs(four_by_three), {0x03, 1, 1, 1}}, true);

    const auto result = convert(sprite);

    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, four_by_three_report + "no breaks\n");
    EXPECT_EQ(dir.files(), (Files{"hero.bat", "hero.cel", "hero_000.gif", "pal"}));
    EXPECT_EQ(gif("hero_000.gif"), ppm(four_by_three));
    // The script is written only once the last frame has succeeded, so an existing one keeps its
    // bytes when a frame fails.
    EXPECT_EQ(gif("hero.bat"), old_script);
}

// The script is made after the last frame, so its failures follow every report line.
TEST(CelFile, ScriptFailuresComeAfterEveryFrame) {
    struct Case {
        const char* name;
        const char* image;
        const char* stem;
        const char* message;
    };
    const Case cases[] = {
        {"script name taken by a directory", "hero.cel", "hero", "can't open batch\n"},
#ifdef _WIN32
        // Quotes and tabs are no file name characters here; names outside ASCII are refused,
        // as the interpreter reads the script in a code page that is not known ahead.
        {"e acute in the name", "h\xC3\xA9ros.cel", "h\xC3\xA9ros", "can't quote name for batch\n"},
        {"Greek in the name", "\xCE\xB1\xCE\xB2.cel", "\xCE\xB1\xCE\xB2", "can't quote name for batch\n"},
#else
        {"double quote in the name", "say\"hi.cel", "say\"hi", "can't quote name for batch\n"},
        {"tab in the name", "tab\there.cel", "tab\there", "can't quote name for batch\n"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteFolder folder;
        // Made in every case, but it stands in the way only of the image hero.cel; the other cases
        // fail on their names.
        fs::create_directory(folder.dir / "hero.bat");

        const auto result = folder.convert("cel", c.image, spritegif::cel_file({four_by_three, three_by_two}));

        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, four_by_three_report + three_by_two_report + c.message);
        const std::string stem = c.stem;
        Files expected{"pal", c.image, stem + "_000.gif", stem + "_001.gif"};
        std::sort(expected.begin(), expected.end());
        // The numbered GIFs stay although the conversion fails, and no script is left. The
        // directory hero.bat is not in the list, so it is checked on its own below.
        EXPECT_EQ(folder.dir.files(), expected);
        EXPECT_TRUE(fs::is_directory(folder.dir / "hero.bat"));
    }
}

// Decoding alone reports nothing and exports nothing: no converter is needed.
TEST(DecodeCelFrame, FillsTheRasterAndSaysItsSizeWithoutOutput) {
    const test_support::SpriteFile file{spritegif::cel_file({four_by_three, three_by_two})};
    const struct {
        std::int32_t frame_index;
        const Picture& picture;
    } cases[] = {{0, four_by_three}, {1, three_by_two}};
    // Both frames are decoded through the same file object, the larger first: places left over
    // from its 12 would show in the second raster, which must hold exactly 6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame_index);
        testing::internal::CaptureStderr();
        const spritegif::DecodedFrame frame = spritegif::decode_cel_frame(file.stream(), file.buffers(), c.frame_index, 2, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(frame.length, c.picture.width * c.picture.height);
        EXPECT_EQ(frame.width, c.picture.width);
        EXPECT_EQ(frame.height, c.picture.height);
        EXPECT_EQ(Bytes(frame.raster.begin(), frame.raster.end()), test_support::raster_of(c.picture));
    }
}

// Segments filled by hand; each distance is that of one break, made by two literal runs.
TEST(InferWidthFromBreaks, IsTheLargestCommonDivisorNotAboveTheSmallestDistance) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> distances;
        std::int32_t width;
    };
    // Candidates above 1000000 are not tried. 1000066 therefore gives its half, 500033, the prime
    // 1000003 falls all the way to 1, and 1000000 itself is still found. The cases with repeated
    // distances check that a distance seen before does not hide a new one: 6, 6, 6, 9 must give 3,
    // not 6.
    const Case cases[] = {
        {"6 and 4", {6, 4}, 2},
        {"3 and 4", {3, 4}, 1},
        {"4 and 4", {4, 4}, 4},
        {"one break", {135}, 135},
        {"12, 18 and 30", {12, 18, 30}, 6},
        {"prime distances", {7, 11}, 1},
        {"even, above 1000000", {1000066}, 500033},
        {"1000000 itself", {1000000}, 1000000},
        {"prime above 1000000", {1000003}, 1},
        {"above 1000000 and below", {2000000, 500000}, 500000},
        {"a distance again, then a new one", {6, 6, 6, 9}, 3},
        {"two distances taking turns", {12, 8, 12, 8, 12, 20}, 4},
    };
    const auto buffers = spritegif::FrameBuffers::allocate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffers are allocated once for all cases, so both counters go back to 0 before each,
        // or segments of the case before would be counted in.
        buffers->segment_count = 0;
        buffers->last_segment_repeats = 0;
        for (const std::int32_t distance : c.distances)
            buffers->segments[static_cast<std::size_t>(buffers->segment_count++)] = {distance, spritegif::RunKind::drawn};
        // A break needs a run on both sides, so this closing segment turns the end of the last
        // distance into one. {6, 4} becomes segments of 6, 4 and 1 with breaks at 6 and 10;
        // without the 1, the distance 4 would be lost, and {135} would have no break at all.
        buffers->segments[static_cast<std::size_t>(buffers->segment_count++)] = {1, spritegif::RunKind::drawn};
        EXPECT_EQ(spritegif::infer_width_from_breaks(*buffers), c.width);
    }
}

}  // namespace

// CL2 files through the built converter (the walk over the group directories, the three kinds of
// run, the group width and its reuse, the stops) and the decoder in process; the width inference
// is tested in overlap_inference_test.cpp.

#include "core/cl2.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "drawn_picture.hpp"
#include "core/sprite_stream.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::append_u32;
using spritegif::draw;
using spritegif::Picture;
using spritegif::grouped_file_header_size;
using spritegif::frame_header_filler;
using spritegif::frame_header_size;
using test_support::Bytes;
using test_support::joined;
using test_support::report_line;
using Names = std::vector<std::string>;
// Digits stand for their own palette index in drawn pictures; '.' is index 0.
constexpr std::string_view digits = "123456789";

// One conversion of hero.cl2 in a folder of its own.
struct Cl2Conversion : test_support::SpriteFolder {
    explicit Cl2Conversion(const Bytes& image) : result(convert("cl2", "hero.cl2", image)) {}
    std::string script() const { return text("hero.bat"); }
    // The stream of a frame exported with no rows.
    static Bytes empty_ppm(int width) { return test_support::ppm_of(width, 0, {}, {}); }

    test_support::RunResult result;
};

Bytes header_only_file() { return Bytes(grouped_file_header_size, spritegif::file_header_filler); }

// A frame's data: its 10-byte frame header, then its runs.
Bytes frame_data(const Bytes& runs) { return joined({Bytes(frame_header_size, frame_header_filler), runs}); }

// A file of one group at 32 whose frames follow its directory, each behind its frame header.
Bytes one_group_file(const std::vector<Bytes>& frame_runs) {
    return joined({header_only_file(), spritegif::frame_directory_with_frames(frame_runs, true)});
}

// A column of index 7 in columns 2 and 3 of six: 14 bytes of runs that score 6 at width 6,
// 0 at width 8 and 4 at width 12.
const Bytes column_runs{0x02, 0xBD, 0x07, 0x04, 0xFE, 0x07, 0x07, 0x04, 0xBD, 0x07, 0x04, 0xBD, 0x07, 0x02};
const Picture column = draw({"..77..", "..77..", "..77..", "..77.."}, digits);

// 15 pixels, whose only candidate width is 5.
const Bytes five_wide_runs = spritegif::encode_cl2_runs(draw({"#...#", "#...#", "#####"}));
const std::string five_wide_report = "length = 15, width = 5, height = 3\n";

const std::string empty_group_000_line = "gifmerge -0,0,0 -20 -l0 > hero_000.gif\r\n";
const std::string one_frame_group_000_lines =
    "gifmerge -0,0,0 -20 -l0 hero_000_000.gif > hero_000.gif\r\n"
    "del hero_000_000.gif\r\n";

TEST(Cl2File, ColumnFrameIsSixWideNotEightOrTwelve) {
    // Directory at 32: count 1, start word 12, end word 36; frame header at 44, runs at 54 to 67.
    Bytes image = header_only_file();
    append_u32(image, 1);
    append_u32(image, 12);
    append_u32(image, 36);
    image = joined({image, frame_data(column_runs)});
    ASSERT_EQ(image.size(), 68u);

    const Cl2Conversion run(image);

    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.standard_error, "length = 24, width = 6, height = 4\n");
    EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cl2", "hero_000_000.gif", "pal"}));
    EXPECT_EQ(run.file("hero_000_000.gif"), run.ppm(column));
    EXPECT_EQ(run.script(), one_frame_group_000_lines);
}

TEST(Cl2File, NextDirectoryLiesBehindTheEndWordNotAtGroupEnd) {
    // 20 pixels, which on their own would be 5 or 10 wide; at the group's width of 6 they make
    // three rows, and places 18 and 19 belong to none.
    const Bytes twenty_runs{0xF6, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0x04, 0xB9, 'x'};
    const Picture twenty_at_six = draw({"..xxxx", "ghij..", "abcdef"});
    // A column that scores 4 at width 8 and 0 at widths 6 and 12.
    const Bytes eight_wide_runs{0x02, 0xFE, 'a', 'b', 0x06, 0xFE, 'c', 'd', 0x06, 0xFE, 'e', 'f', 0x04, 0x00};
    const Picture eight_wide = draw({"..ef....", "..cd....", "..ab...."});

    Bytes image = header_only_file();
    for (const std::uint32_t word : {2u, 28u, 52u, 76u}) append_u32(image, word);  // at 32
    for (const std::uint32_t word : {1u, 60u, 84u}) append_u32(image, word);       // at 48
    image = joined({image, frame_data(column_runs), frame_data(twenty_runs), frame_data(eight_wide_runs)});
    ASSERT_EQ(image.size(), 132u);

    const Cl2Conversion run(image);

    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.standard_error,
              "length = 24, width = 6, height = 4\n"
              "length = 20, width = 6, height = 3\n"
              "length = 24, width = 8, height = 3\n");
    EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cl2", "hero_000_000.gif", "hero_000_001.gif",
                                      "hero_001_000.gif", "pal"}));
    EXPECT_EQ(run.file("hero_000_000.gif"), run.ppm(column));
    EXPECT_EQ(run.file("hero_000_001.gif"), run.ppm(twenty_at_six));
    EXPECT_EQ(run.file("hero_001_000.gif"), run.ppm(eight_wide));
    EXPECT_EQ(run.script(),
              "gifmerge -0,0,0 -20 -l0 hero_000_000.gif hero_000_001.gif > hero_000.gif\r\n"
              "del hero_000_000.gif\r\n"
              "del hero_000_001.gif\r\n"
              "gifmerge -0,0,0 -20 -l0 hero_001_000.gif > hero_001.gif\r\n"
              "del hero_001_000.gif\r\n");
}

TEST(Cl2File, FileOfNoMoreThanTheHeaderReadsDirectoriesPastItsEnd) {
    // Past the end a directory has the count -1 and the end word 0xFFFFFFFF: G + E is G - 1,
    // which ends the walk at 32 unless the file reaches 32, and then at 36.
    const struct {
        std::size_t size;
        std::string script;
    } cases[] = {
        {0, empty_group_000_line},
        {1, empty_group_000_line},
        {31, empty_group_000_line},
        {32, empty_group_000_line + "gifmerge -0,0,0 -20 -l0 > hero_001.gif\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Cl2Conversion run(Bytes(c.size, spritegif::file_header_filler));
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.standard_error, "");
        EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cl2", "pal"}));
        EXPECT_EQ(run.script(), c.script);
    }
}

TEST(Cl2File, ControlBytesAtTheEdgesOfTheirRanges) {
    // Each run is frame 1 of a group whose frame 0 sets the width to 5; letters in the runs are
    // the palette indices of their character codes.
    Bytes sixty_five;
    std::string drawn_65;  // the literal's pixels, bottom row first
    for (int k = 0; k < 65; ++k) drawn_65 += static_cast<char>('0' + k);
    sixty_five.assign(drawn_65.begin(), drawn_65.end());
    std::vector<std::string_view> rows_of_65;  // top row first
    for (int row = 12; row >= 0; --row) rows_of_65.push_back(std::string_view{drawn_65}.substr(static_cast<std::size_t>(row) * 5, 5));

    std::vector<std::string_view> skip_127 = {"..ccc"};
    skip_127.insert(skip_127.end(), 25, ".....");
    std::vector<std::string_view> fill_63 = {"fffgg"};
    fill_63.insert(fill_63.end(), 12, "fffff");

    const struct {
        const char* name;
        Bytes runs;
        int length;
        std::vector<std::string_view> picture;
    } cases[] = {
        {"0x00 skips no pixel", {0x00, 0xFF, 'a', 0x00, 0xBB, 'b', 0x00}, 5, {"abbbb"}},
        {"0x7F skips 127", {0x7F, 0xBC, 'c'}, 130, skip_127},
        {"0x80 fills 63", {0x80, 'f', 0xBD, 'g'}, 65, fill_63},
        {"0xBE fills 1", {0xBE, 'h', 0x04}, 5, {"h...."}},
        {"0xBF copies 65", joined({{0xBF}, sixty_five}), 65, rows_of_65},
        {"0xFF copies 1", {0xFF, 'i', 0x04}, 5, {"i...."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Cl2Conversion run(one_group_file({five_wide_runs, c.runs}));
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.standard_error,
                  five_wide_report + report_line(c.length, 5, static_cast<int>(c.picture.size())));
        EXPECT_EQ(run.file("hero_000_001.gif"), run.ppm(draw(c.picture)));
    }
}

TEST(Cl2File, RunCrossingTheEndOfItsFrameIsReadWhole) {
    // Frame 1 ends with the file right after its control byte: the run still takes its bytes,
    // which read as 255 past the end.
    const struct {
        const char* name;
        std::uint8_t control;
    } cases[] = {
        {"literal of 5", 0xFB},
        {"fill of 5", 0xBA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Cl2Conversion run(one_group_file({five_wide_runs, {c.control}}));
        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.standard_error, five_wide_report + "length = 5, width = 5, height = 1\n");
        EXPECT_EQ(run.file("hero_000_001.gif"), run.ppm(Picture{5, 1, std::vector<std::uint8_t>(5, 255)}));
    }
}

TEST(Cl2File, FillRunOfIndexZeroCountsAsDrawn) {
    // Two fill runs of index 0, twelve places apart: invisible in the raster, yet they stand one
    // above the other at width 12 only.
    const Cl2Conversion run(one_group_file({{0xBD, 0x00, 0x0A, 0xBD, 0x00, 0x0A}}));

    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.standard_error, "length = 24, width = 12, height = 2\n");
    EXPECT_EQ(run.file("hero_000_000.gif"), run.ppm(draw({"............", "............"})));
}

TEST(Cl2File, FirstFrameWithoutADivisorFromFiveToSixBelowItsLengthHasNoWidths) {
    const struct {
        const char* name;
        Bytes runs;
    } cases[] = {
        {"a skip of no pixel has a run but no length", {0x00}},
        {"length 10", {0xB5, 1}},
        {"length 11", {0xB4, 1}},
        {"length 13", {0xB2, 1}},
        {"length 17", {0xAE, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Cl2Conversion run(one_group_file({c.runs}));
        EXPECT_EQ(run.result.exit_status, 1);
        EXPECT_EQ(run.result.standard_error, "no widths\n");
        EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cl2", "pal"}));
        EXPECT_EQ(run.script(), "");
    }
}

TEST(Cl2File, FirstFrameOfLengthTwelveHasTheCandidateSix) {
    const Cl2Conversion run(one_group_file({{0xB3, 1}}));

    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.standard_error, report_line(12, 6, 2));
}

TEST(Cl2File, FirstFrameWithoutRunsHasNoSegments) {
    // Start and next word of frame 0, at 36 and 40: the frame's runs would begin 10 bytes on.
    const struct {
        const char* name;
        std::uint32_t start_word;
        std::uint32_t next_word;
    } cases[] = {
        {"frame header only", 12, 22},
        {"next word equal to the start word", 12, 12},
        {"next word before the start word", 12, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = header_only_file();
        for (const std::uint32_t word : {1u, c.start_word, c.next_word}) append_u32(image, word);
        image = joined({image, frame_data(five_wide_runs)});
        const Cl2Conversion run(image);
        EXPECT_EQ(run.result.exit_status, 1);
        EXPECT_EQ(run.result.standard_error, "no segs\n");
        EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cl2", "pal"}));
        EXPECT_EQ(run.script(), "");
    }
}

TEST(Cl2File, LaterFramesUseTheWidthOfFrameZero) {
    // Frame 1 is shorter than a row; frame 2 is a frame header and nothing else.
    const Cl2Conversion run(one_group_file({column_runs, {0xBC, 3, 0x01}, {}}));

    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.standard_error,
              "length = 24, width = 6, height = 4\n"
              "length = 4, width = 6, height = 0\n"
              "length = 0, width = 6, height = 0\n");
    EXPECT_EQ(run.file("hero_000_001.gif"), Cl2Conversion::empty_ppm(6));
    EXPECT_EQ(run.file("hero_000_002.gif"), Cl2Conversion::empty_ppm(6));
    EXPECT_EQ(run.script(),
              "gifmerge -0,0,0 -20 -l0 hero_000_000.gif hero_000_001.gif hero_000_002.gif > hero_000.gif\r\n"
              "del hero_000_000.gif\r\n"
              "del hero_000_001.gif\r\n"
              "del hero_000_002.gif\r\n");
}

TEST(Cl2File, EmptyGroupIsNumberedAndTheNextDirectoryIsEightBytesOn) {
    // Group 0 at 32 counts no frame; its end word 2 is no size. Group 1 at 40 holds the column,
    // whose data start at 52.
    Bytes image = header_only_file();
    for (const std::uint32_t word : {0u, 2u, 1u, 12u, 36u}) append_u32(image, word);
    image = joined({image, frame_data(column_runs)});

    const Cl2Conversion run(image);

    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.result.standard_error, "length = 24, width = 6, height = 4\n");
    EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cl2", "hero_001_000.gif", "pal"}));
    EXPECT_EQ(run.file("hero_001_000.gif"), run.ppm(column));
    EXPECT_EQ(run.script(),
              empty_group_000_line +
                  "gifmerge -0,0,0 -20 -l0 hero_001_000.gif > hero_001.gif\r\n"
                  "del hero_001_000.gif\r\n");
}

TEST(Cl2File, DirectoryThatStepsBackEndsTheWalk) {
    // Group 0 at 32 holds the column (data 56 to 79) and ends well before the end of the file at
    // 96. Group 1 at 44 has a count that puts the next directory at 44 or before it, while its
    // end word, read from group 0's words at 40, 36 or 32, keeps G + E below the end of the file.
    for (const std::uint32_t count : {0xFFFFFFFEu, 0xFFFFFFFDu, 0xFFFFFFFCu}) {
        SCOPED_TRACE(static_cast<std::int32_t>(count));
        Bytes image = header_only_file();
        for (const std::uint32_t word : {1u, 24u, 48u, count, 0u, 0u}) append_u32(image, word);
        image = joined({image, frame_data(column_runs), Bytes(16, 0x00)});
        ASSERT_EQ(image.size(), 96u);

        const Cl2Conversion run(image);

        EXPECT_EQ(run.result.exit_status, 0);
        EXPECT_EQ(run.result.standard_error, "length = 24, width = 6, height = 4\n");
        EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cl2", "hero_000_000.gif", "pal"}));
        EXPECT_EQ(run.script(), one_frame_group_000_lines + "gifmerge -0,0,0 -20 -l0 > hero_001.gif\r\n");
    }
}

TEST(Cl2File, DirectoryReachingPastTheEndOfTheFileIsABadCount) {
    // One frame's directory at 32 ends at 44; its frame lies wholly past the end of the file, as
    // 24 literal pixels of index 255.
    Bytes directory_to_the_end = header_only_file();
    for (const std::uint32_t word : {1u, 12u, 70u}) append_u32(directory_to_the_end, word);
    ASSERT_EQ(directory_to_the_end.size(), 44u);
    const Cl2Conversion fits(directory_to_the_end);
    EXPECT_EQ(fits.result.exit_status, 0);
    EXPECT_EQ(fits.result.standard_error, "length = 24, width = 6, height = 4\n");
    EXPECT_EQ(fits.file("hero_000_000.gif"), fits.ppm(Picture{6, 4, std::vector<std::uint8_t>(24, 255)}));
    EXPECT_EQ(fits.script(), one_frame_group_000_lines);

    const Cl2Conversion cut_short(Bytes(directory_to_the_end.begin(), directory_to_the_end.end() - 1));
    EXPECT_EQ(cut_short.result.exit_status, 1);
    EXPECT_EQ(cut_short.result.standard_error, "bad count\n");
    EXPECT_EQ(cut_short.dir.files(), (Names{"hero.bat", "hero.cl2", "pal"}));
    EXPECT_EQ(cut_short.script(), "");

    // Behind a good group at 32 (data 56 to 79), a directory at 44 with a count far beyond the
    // file, two of them 0 modulo 2^32 once multiplied by the word size.
    for (const std::uint32_t count : {1000u, 0x40000000u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(count);
        Bytes image = header_only_file();
        for (const std::uint32_t word : {1u, 24u, 48u, count, 0u, 0u}) append_u32(image, word);
        image = joined({image, frame_data(column_runs), Bytes(16, 0x00)});
        const Cl2Conversion run(image);
        EXPECT_EQ(run.result.exit_status, 1);
        EXPECT_EQ(run.result.standard_error, "length = 24, width = 6, height = 4\nbad count\n");
        EXPECT_EQ(run.dir.files(), (Names{"hero.bat", "hero.cl2", "hero_000_000.gif", "pal"}));
        EXPECT_EQ(run.file("hero_000_000.gif"), run.ppm(column));
        EXPECT_EQ(run.script(), one_frame_group_000_lines);
    }
}

TEST(Cl2File, FrameBeyondTheRasterIsTooBig) {
    // Runs that cover the 1,048,576 places of the raster exactly, and then one place more.
    struct Case {
        const char* name;
        Bytes exact;
        std::uint8_t index;
    };
    Case cases[] = {{"16644 fill runs of 63 and one of 4", {}, 9}, {"8256 skip runs of 127 and one of 64", {}, 0}};
    for (int k = 0; k < 16644; ++k) cases[0].exact.insert(cases[0].exact.end(), {0x80, 9});
    cases[0].exact.insert(cases[0].exact.end(), {0xBB, 9});
    cases[1].exact.insert(cases[1].exact.end(), 8256, 0x7F);
    cases[1].exact.push_back(0x40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes one_more = c.exact;
        one_more.insert(one_more.end(), {0xFF, 9});

        const Cl2Conversion fits(one_group_file({c.exact}));
        EXPECT_EQ(fits.result.exit_status, 0);
        EXPECT_EQ(fits.result.standard_error, "length = 1048576, width = 8, height = 131072\n");
        EXPECT_EQ(fits.file("hero_000_000.gif"),
                  fits.ppm(Picture{8, 131072, std::vector<std::uint8_t>(1048576, c.index)}));

        const Cl2Conversion too_big(one_group_file({one_more}));
        EXPECT_EQ(too_big.result.exit_status, 1);
        EXPECT_EQ(too_big.result.standard_error, "frame too big\n");
        EXPECT_EQ(too_big.dir.files(), (Names{"hero.bat", "hero.cl2", "pal"}));
    }
}

// A group's later frame that reaches the limits of the raster or the segment list with more runs
// behind it: runs that just fit decode in full, and the first run more is too big. The decoder
// reads runs in bulk only while more than one longest run of the frame follows, which these runs
// behind the limit make sure of.
TEST(DecodeCl2Frame, BufferLimitsHoldWithRunsBehindThem) {
    struct Case {
        const char* name;
        Bytes runs;
        Bytes more;
        std::int32_t length;
        std::uint8_t index;
    };
    Case cases[] = {
        // 65 + 8255 x 127 + 126 places: the stores of the last run would pass the raster's end.
        {"skip runs to the raster's end", {}, Bytes(100, 0x7F), 1048576, 0},
        {"fill runs of 63 to the raster's end", {}, Bytes(100, 0x7F), 1048576, 9},
        // One fill run of 63 places of index 9, then runs of no places: the first run beyond the
        // list lies one byte into a block of the run reader, not at its start.
        {"as many runs as the segment list holds", {0x80, 9}, Bytes(100, 0x00), 63, 9},
    };
    cases[0].runs.push_back(0x41);
    cases[0].runs.insert(cases[0].runs.end(), 8255, 0x7F);
    cases[0].runs.push_back(0x7E);
    for (int k = 0; k < 16644; ++k) cases[1].runs.insert(cases[1].runs.end(), {0x80, 9});
    cases[1].runs.insert(cases[1].runs.end(), {0xBB, 9});
    cases[2].runs.insert(cases[2].runs.end(), spritegif::segment_capacity - 1, 0x00);
    constexpr std::uint32_t group_offset = 32;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::SpriteFile file{one_group_file({column_runs, c.runs})};
        const std::int32_t width = spritegif::decode_first_cl2_frame(file.stream(), file.buffers(), group_offset).width;
        const spritegif::DecodedFrame frame =
            spritegif::decode_later_cl2_frame(file.stream(), file.buffers(), 1, group_offset, width);
        EXPECT_EQ(frame.length, c.length);
        EXPECT_TRUE(std::all_of(frame.raster.begin(), frame.raster.end(), [&](std::uint8_t index) { return index == c.index; }));

        const test_support::SpriteFile too_big{one_group_file({column_runs, joined({c.runs, c.more})})};
        spritegif::decode_first_cl2_frame(too_big.stream(), too_big.buffers(), group_offset);
        EXPECT_EQ(test_support::failure_line([&] {
                      spritegif::decode_later_cl2_frame(too_big.stream(), too_big.buffers(), 1, group_offset, width);
                  }),
                  "frame too big\n");
    }
}

// Decoding alone reports nothing and exports nothing; frame 0 sets the width for frame 1.
TEST(DecodeCl2Frame, LaterFrameTakesTheWidthOfFrameZeroWithoutOutput) {
    const test_support::SpriteFile file{one_group_file({column_runs, {0xBC, 3, 0x01}})};
    constexpr std::uint32_t group_offset = 32;

    testing::internal::CaptureStderr();
    const spritegif::DecodedFrame first = spritegif::decode_first_cl2_frame(file.stream(), file.buffers(), group_offset);
    const Bytes first_raster(first.raster.begin(), first.raster.end());
    const spritegif::DecodedFrame second =
        spritegif::decode_later_cl2_frame(file.stream(), file.buffers(), 1, group_offset, first.width);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ((std::vector<std::int32_t>{first.length, first.width, first.height}), (std::vector<std::int32_t>{24, 6, 4}));
    EXPECT_EQ(first_raster, test_support::raster_of(column));
    EXPECT_EQ((std::vector<std::int32_t>{second.length, second.width, second.height}), (std::vector<std::int32_t>{4, 6, 0}));
    EXPECT_EQ(Bytes(second.raster.begin(), second.raster.end()), (Bytes{3, 3, 3, 0}));
}

}  // namespace

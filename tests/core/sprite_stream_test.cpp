#include "core/sprite_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "drawn_picture.hpp"
#include "core/cel.hpp"
#include "core/cl2.hpp"
#include "support/reference_decoder.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::raster_size;
using spritegif::segment_capacity;
using spritegif::Picture;
using test_support::Bytes;

using test_support::joined;
using test_support::SpriteFile;

TEST(ReadByte, GivesMinusOnePastTheEnd) {
    const SpriteFile file{{0x12, 0xFF}};
    EXPECT_EQ(spritegif::read_byte(file.stream()), 0x12);
    EXPECT_EQ(spritegif::read_byte(file.stream()), 0xFF);
    EXPECT_EQ(spritegif::read_byte(file.stream()), -1);
    EXPECT_EQ(spritegif::read_byte(file.stream()), -1);
}

TEST(ReadByte, ReadsTheFileAgainAfterASeekFromPastItsEnd) {
    const SpriteFile file{{0x12}};
    spritegif::read_byte(file.stream());
    ASSERT_EQ(spritegif::read_byte(file.stream()), -1);
    spritegif::seek_to(file.stream(), 0);
    EXPECT_EQ(spritegif::read_byte(file.stream()), 0x12);
}

TEST(ReadU32, IsLittleEndianWithMissingBytesReadAs0xFF) {
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t word;
    };
    const Case cases[] = {
        {"four bytes", {0x78, 0x56, 0x34, 0x12, 0x99}, 0x12345678},
        {"three bytes left", {0x01, 0x02, 0x03}, 0xFF030201},
        {"one byte left", {0x00}, 0xFFFFFF00},
        {"none left", {}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteFile file{c.file};
        EXPECT_EQ(spritegif::read_u32(file.stream()), c.word);
    }
}

// Frame 1 of a directory at base offset 6, behind six bytes of something else:
//   6   count 2
//   10  start of frame 0 (relative)   14  start of frame 1   18  end of frame 1
// Frame 1's data: a 10-byte header of 0xA5, then the runs 0x01 0x07.
Bytes directory_at_six() {
    Bytes file(6, 0x5A);
    spritegif::append_u32(file, 2);
    spritegif::append_u32(file, 16);
    spritegif::append_u32(file, 16);
    spritegif::append_u32(file, 28);
    file.insert(file.end(), 10, 0xA5);
    file.push_back(0x01);
    file.push_back(0x07);
    return file;
}

// Runs appended by hand to a frame just opened, as a decoder appends them.
struct FrameByHand {
    explicit FrameByHand(const SpriteFile& file) : buffers(file.buffers()) {
        spritegif::open_frame_window(file.stream(), buffers, 6, 1, 0);
    }
    std::span<std::uint8_t> append(std::int32_t length, spritegif::RunKind kind) {
        const std::span<std::uint8_t> places = spritegif::append_run(buffers, writer, length, kind);
        spritegif::end_frame(buffers, writer);
        return places;
    }

    spritegif::FrameBuffers& buffers;
    spritegif::RunWriter writer{0, 0};
};

TEST(FrameWindow, AddsBaseAndHeaderAndStandsOnTheFirstRun) {
    const SpriteFile file{directory_at_six()};
    // A frame before that covered the whole raster.
    FrameByHand{file}.append(static_cast<std::int32_t>(raster_size), spritegif::RunKind::drawn);

    const auto window = spritegif::open_frame_window(file.stream(), file.buffers(), 6, 1, spritegif::frame_header_size);

    EXPECT_EQ(window.start_offset, 6u + 16u + 10u);
    EXPECT_EQ(window.end_offset, 6u + 28u);
    EXPECT_EQ(file.buffers().segment_count, 0);
    EXPECT_EQ(file.buffers().frame_length(), 0);
    EXPECT_EQ(spritegif::read_byte(file.stream()), 0x01);
}

// An ellipse on a transparent ground, which every layout's width inference reads right; filled
// with every index but 0 in turn, or only its outline, transparent where the filled one draws.
Picture ellipse(int width, int height, bool filled) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = (x + 0.5 - width / 2.0) / (width * 0.45);
            const double dy = (y + 0.5 - height / 2.0) / (height * 0.45);
            const double distance = dx * dx + dy * dy;
            const bool drawn = filled ? distance <= 1.0 : distance <= 1.0 && distance >= 0.7;
            picture.pixels.push_back(drawn ? static_cast<std::uint8_t>(1 + (x + y * width) % 255) : std::uint8_t{0});
        }
    return picture;
}

// A frame decoded after a larger one, and one after a smaller one, must each show none of the
// pixels before it: every place that a frame skips is 0 however the frames before it drew.
TEST(FrameWindow, NoPixelOfAFrameShowsInTheNext) {
    const std::vector<Picture> frames = {
        ellipse(320, 240, true), ellipse(40, 30, false), ellipse(40, 30, true), ellipse(320, 240, false)};
    struct Case {
        const char* layout;
        Bytes sprite;
        std::vector<std::string> gifs;
    };
    std::vector<std::vector<Picture>> one_group_per_frame;
    for (const Picture& frame : frames) one_group_per_frame.push_back({frame});
    const Case cases[] = {
        {"cel", spritegif::cel_file(frames), {"hero_000.gif", "hero_001.gif", "hero_002.gif", "hero_003.gif"}},
        {"cl2",
         spritegif::cl2_file(one_group_per_frame),
         {"hero_000_000.gif", "hero_001_000.gif", "hero_002_000.gif", "hero_003_000.gif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const test_support::SpriteFolder folder;

        const auto result = folder.convert(c.layout, std::string{"hero."} + c.layout, c.sprite);

        ASSERT_EQ(result.exit_status, 0) << result.standard_error;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE(c.gifs[k]);
            EXPECT_EQ(folder.file(c.gifs[k]), folder.ppm(frames[k]));
        }
    }
}

Bytes words(const std::vector<std::uint32_t>& values) {
    Bytes bytes;
    for (const std::uint32_t value : values) spritegif::append_u32(bytes, value);
    return bytes;
}

// A cel file of one frame from 4096 to 4096 + size, far behind its 12 bytes.
Bytes cel_frame_past_the_end(int size) { return words({1, 4096, 4096 + static_cast<std::uint32_t>(size)}); }

// A cl2 file of one group at 32 whose frame's runs lie from 32 + 4096 + 10 to there + size.
Bytes cl2_frame_past_the_end(int size) {
    Bytes file(spritegif::grouped_file_header_size, spritegif::file_header_filler);
    const Bytes directory =
        words({1, 4096, 4096 + static_cast<std::uint32_t>(spritegif::frame_header_size + static_cast<std::size_t>(size))});
    file.insert(file.end(), directory.begin(), directory.end());
    return file;
}

// Past the end of the file every byte reads as 0xFF: in a cel frame a skip run of one place per
// byte, in a cl2 frame a literal run of one place of index 0xFF per two bytes, up to the end
// offset, and up to the limits of the frame buffers.
TEST(PastTheEndOfTheFile, FramesReadOn0xFFUpToTheirEnd) {
    using test_support::report_line;
    constexpr auto places = static_cast<int>(raster_size);
    struct Case {
        const char* name;
        const char* layout;
        Bytes sprite;
        std::string standard_error;
        int width;
        int height;
        std::uint8_t index;
    };
    const Case cases[] = {
        {"cel, 1000 bytes", "cel", cel_frame_past_the_end(1000), report_line(1000, 1, 1000), 1, 1000, 0},
        {"cel, as many bytes as the raster has places", "cel", cel_frame_past_the_end(places),
         report_line(places, 1, places), 1, places, 0},
        {"cel, one more", "cel", cel_frame_past_the_end(places + 1), "frame too big\n", 0, 0, 0},
        // 501 runs, the last one crossing the end offset; 501 = 3 x 167.
        {"cl2, 1001 bytes", "cl2", cl2_frame_past_the_end(1001), report_line(501, 167, 3), 167, 3, 0xFF},
        // All places drawn: every candidate scores its pairs, and the smallest, 8, has the most.
        {"cl2, two bytes for every place of the raster", "cl2", cl2_frame_past_the_end(2 * places),
         report_line(places, 8, places / 8), 8, places / 8, 0xFF},
        {"cl2, one more", "cl2", cl2_frame_past_the_end(2 * places + 1), "frame too big\n", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::SpriteFolder folder;

        const auto result = folder.convert(c.layout, std::string{"hero."} + c.layout, c.sprite);

        EXPECT_EQ(result.standard_error, c.standard_error);
        if (c.width == 0) {
            EXPECT_EQ(result.exit_status, 1);
            continue;
        }
        EXPECT_EQ(result.exit_status, 0);
        const std::string gif = std::string{c.layout} == "cel" ? "hero.gif" : "hero_000_000.gif";
        const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height),
                                               c.index);
        EXPECT_EQ(folder.file(gif), test_support::ppm_of(c.width, c.height, pixels, folder.palette));
    }
}

// The segments of the frame just decoded, the last one's repeats written out.
test_support::Segments listed_segments(const spritegif::FrameBuffers& buffers) {
    return test_support::listed_segments(std::span{buffers.segments}.first(static_cast<std::size_t>(buffers.segment_count)),
                                         buffers.last_segment_repeats);
}

// Runs of every kind and length in the layout's encoding, none of no pixels, with random index
// bytes, to at least byte_count bytes.
Bytes random_runs(const char* layout, std::size_t byte_count) {
    std::uint32_t state = 12345;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    Bytes runs;
    while (runs.size() < byte_count) {
        const auto control = static_cast<std::uint8_t>(next(256));
        std::size_t indices = 0;
        if (std::string{layout} == "cel") {
            if (control == 0) continue;
            if (control < 0x80) indices = control;
        } else {
            if (control == 0) continue;
            if (control >= 0x80) indices = control < 0xBF ? 1 : std::size_t{0x100} - control;
        }
        runs.push_back(control);
        for (std::size_t k = 0; k < indices; ++k) runs.push_back(static_cast<std::uint8_t>(next(256)));
    }
    return runs;
}

// The decoders read a frame's runs in blocks of 64 KiB. A frame of several blocks, in a file cut
// short at or about a block's end and in the middle of a run, or with an end offset that cuts a
// run in two, reads as a byte-at-a-time reader reads it.
TEST(FrameWindow, RunsReadTheSameAcrossBlocksAndAtTheEndOfTheFile) {
    // A first frame that sets the group's width, so that a cl2 frame 1 reads without inference.
    const Picture small = ellipse(40, 30, true);
    const std::size_t frame_bytes = 3 * spritegif::run_block_size;
    struct Layout {
        const char* name;
        Bytes file;
        std::uint32_t base_offset;
    };
    const Layout layouts[] = {
        {"cel",
         spritegif::frame_directory_with_frames({spritegif::encode_cel_runs(small), random_runs("cel", frame_bytes)}, true),
         0},
        {"cl2",
         joined({Bytes(spritegif::grouped_file_header_size, spritegif::file_header_filler),
                 spritegif::frame_directory_with_frames({spritegif::encode_cl2_runs(small), random_runs("cl2", frame_bytes)},
                                                        true)}),
         spritegif::grouped_file_header_size},
    };
    for (const Layout& layout : layouts) {
        const auto word = [&](std::size_t offset) {
            std::uint32_t value = 0;
            for (std::size_t k = 4; k-- > 0;) value = value << 8 | layout.file[offset + k];
            return value;
        };
        const std::uint32_t start = layout.base_offset + word(layout.base_offset + 8) + spritegif::frame_header_size;
        const std::uint32_t end = layout.base_offset + word(layout.base_offset + 12);
        ASSERT_EQ(end, layout.file.size());
        struct Case {
            std::string name;
            std::size_t file_size;
            std::uint32_t end_offset;
        };
        const std::uint32_t block = spritegif::run_block_size;
        std::vector<Case> cases = {{"whole", layout.file.size(), end}};
        for (const std::uint32_t cut : {start + block - 1, start + block, start + block + 1, start + block + 60,
                                        start + 2 * block + 127, start + 1, start})
            cases.push_back({"file cut at " + std::to_string(cut), cut, end});
        for (const std::uint32_t early_end : {start + block + 1, start + block + 2, start + 2 * block + 64})
            cases.push_back({"end offset at " + std::to_string(early_end), layout.file.size(), early_end});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string{layout.name} + ", " + c.name);
            Bytes bytes(layout.file.begin(), layout.file.begin() + static_cast<std::ptrdiff_t>(c.file_size));
            spritegif::put_u32(bytes, layout.base_offset + 12, c.end_offset - layout.base_offset);
            const test_support::ReferenceFrame expected = test_support::reference_decode(layout.name, bytes, start, c.end_offset);
            const SpriteFile file{bytes};

            std::int32_t length = 0;
            if (std::string{layout.name} == "cel") {
                length = spritegif::decode_cel_frame(file.stream(), file.buffers(), 1, 2, layout.base_offset).length;
            } else {
                const std::int32_t width =
                    spritegif::decode_first_cl2_frame(file.stream(), file.buffers(), layout.base_offset).width;
                length = spritegif::decode_later_cl2_frame(file.stream(), file.buffers(), 1, layout.base_offset, width).length;
            }

            ASSERT_EQ(length, static_cast<std::int32_t>(expected.raster.size()));
            EXPECT_TRUE(std::equal(expected.raster.begin(), expected.raster.end(), file.buffers().raster.begin()));
            EXPECT_EQ(listed_segments(file.buffers()), expected.segments);
        }
    }
}

TEST(FrameWindow, OffsetsWrapAt32Bits) {
    // Start entry 0xFFFFFFFA plus a 10-byte header is offset 4; base 0xFFFFFFF0 wraps the
    // end entry 0x20 round to 0x10.
    Bytes file;
    spritegif::append_u32(file, 1);
    spritegif::append_u32(file, 0xFFFFFFFA);
    spritegif::append_u32(file, 0x20);
    const SpriteFile sprite{file};

    const auto from_zero = spritegif::open_frame_window(sprite.stream(), sprite.buffers(), 0, 0, spritegif::frame_header_size);
    EXPECT_EQ(from_zero.start_offset, 4u);
    EXPECT_EQ(from_zero.end_offset, 0x20u);
    EXPECT_EQ(spritegif::read_byte(sprite.stream()), 0xFA);  // the byte at offset 4

    // The directory itself lies past the end: its words read as 0xFFFFFFFF.
    const auto past_end = spritegif::open_frame_window(sprite.stream(), sprite.buffers(), 0xFFFFFFF0, 0, 0);
    EXPECT_EQ(past_end.start_offset, 0xFFFFFFEFu);
    EXPECT_EQ(past_end.end_offset, 0xFFFFFFEFu);
}

TEST(AppendRun, CoversTheNextRasterPlacesAndRecordsTheSegment) {
    const SpriteFile file{directory_at_six()};
    FrameByHand frame{file};

    frame.append(2, spritegif::RunKind::skipped);
    const auto run = frame.append(3, spritegif::RunKind::drawn);

    const spritegif::FrameBuffers& buffers = file.buffers();
    EXPECT_EQ(run.data(), buffers.raster.data() + 2);
    EXPECT_EQ(run.size(), 3u);
    EXPECT_EQ(buffers.segment_count, 2);
    EXPECT_EQ(buffers.segments[0].length, 2);
    EXPECT_EQ(static_cast<char>(buffers.segments[0].kind), 'S');
    EXPECT_EQ(buffers.segments[1].length, 3);
    EXPECT_EQ(static_cast<char>(buffers.segments[1].kind), 'D');
    EXPECT_EQ(buffers.frame_length(), 5);
}

// The raster holds 1,048,576 places and the segment list as many runs; a frame may fill either
// exactly, and one place or one run more ends the process before anything is stored.
TEST(AppendRun, FrameFillingTheRasterExactlyFits) {
    const SpriteFile file{directory_at_six()};
    FrameByHand frame{file};
    frame.append(static_cast<std::int32_t>(raster_size) - 1, spritegif::RunKind::skipped);
    frame.append(1, spritegif::RunKind::drawn);
    frame.append(0, spritegif::RunKind::drawn);
    EXPECT_EQ(file.buffers().frame_length(), static_cast<std::int32_t>(raster_size));
}

// A frame's last runs appended at once are one entry and its repeats; both width inferences and
// the opacity mask take them as the same runs appended one by one.
TEST(AppendRuns, RepeatsReadAsTheRunsThemselves) {
    using spritegif::RunKind;
    struct Case {
        const char* name;
        std::vector<spritegif::RunSegment> before;
        spritegif::RunSegment repeated;
        std::size_t count;
    };
    const Case cases[] = {
        {"cel past the end after rows of 8", {{3, RunKind::drawn}, {5, RunKind::skipped}, {3, RunKind::drawn}, {5, RunKind::skipped}},
         {1, RunKind::skipped}, 1000},
        {"one-place skips after one-place skips", {{2, RunKind::drawn}, {1, RunKind::skipped}, {1, RunKind::skipped}},
         {1, RunKind::skipped}, 30},
        {"repeats closer than the rows before them", {{6, RunKind::drawn}, {6, RunKind::drawn}, {3, RunKind::drawn}},
         {3, RunKind::skipped}, 3},
        {"full skips, which end no row", {{6, RunKind::drawn}, {6, RunKind::drawn}}, {128, RunKind::skipped}, 5},
        {"full skips after a skip", {{6, RunKind::drawn}, {6, RunKind::skipped}}, {128, RunKind::skipped}, 2},
        {"cl2 past the end, alone", {}, {1, RunKind::drawn}, 501},
        {"cl2 past the end after drawn rows", {{2, RunKind::skipped}, {4, RunKind::drawn}, {2, RunKind::skipped}, {4, RunKind::drawn}},
         {1, RunKind::drawn}, 40},
        {"two of a kind after another kind", {{3, RunKind::drawn}, {3, RunKind::drawn}, {9, RunKind::drawn}}, {3, RunKind::skipped}, 2},
        {"one, no repeats", {{4, RunKind::drawn}, {4, RunKind::drawn}, {4, RunKind::skipped}}, {4, RunKind::skipped}, 1},
    };
    struct Reading {
        std::vector<std::pair<std::int32_t, char>> segments;
        std::int32_t length;
        std::int32_t cel_width;
        std::int32_t cl2_width;
        std::int32_t drawn_places;
        std::vector<std::uint64_t> mask;
    };
    const SpriteFile file{directory_at_six()};
    spritegif::FrameBuffers& buffers = file.buffers();
    const auto read_frame = [&](const Case& c, bool at_once) {
        FrameByHand frame{file};
        for (const spritegif::RunSegment& segment : c.before) frame.append(segment.length, segment.kind);
        if (at_once) {
            spritegif::append_runs(buffers, c.count, c.repeated.length, c.repeated.kind);
        } else {
            for (std::size_t k = 0; k < c.count; ++k) frame.append(c.repeated.length, c.repeated.kind);
        }
        Reading reading{listed_segments(buffers), buffers.frame_length(), spritegif::infer_width_from_breaks(buffers), 0, 0, {}};
        reading.cl2_width = spritegif::infer_width_from_overlap(buffers, reading.length);
        reading.mask.resize(spritegif::opacity_mask_words(static_cast<std::size_t>(reading.length)));
        reading.drawn_places = spritegif::build_opacity_mask(buffers, reading.mask, reading.length);
        return reading;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading one_by_one = read_frame(c, false);
        const Reading at_once = read_frame(c, true);
        EXPECT_EQ(buffers.segment_count, static_cast<std::int32_t>(c.before.size() + 1));
        EXPECT_EQ(at_once.segments, one_by_one.segments);
        EXPECT_EQ(at_once.length, one_by_one.length);
        EXPECT_EQ(at_once.cel_width, one_by_one.cel_width);
        EXPECT_EQ(at_once.cl2_width, one_by_one.cl2_width);
        EXPECT_EQ(at_once.drawn_places, one_by_one.drawn_places);
        EXPECT_EQ(at_once.mask, one_by_one.mask);
    }
}

TEST(AppendRun, OnePlaceMoreThanTheRasterIsTooBig) {
    const SpriteFile file{directory_at_six()};
    FrameByHand frame{file};
    frame.append(static_cast<std::int32_t>(raster_size) - 1, spritegif::RunKind::skipped);
    EXPECT_EQ(test_support::failure_line([&] { frame.append(2, spritegif::RunKind::skipped); }), "frame too big\n");
    EXPECT_EQ(file.buffers().segment_count, 1);
}

TEST(AppendRun, OneRunMoreThanTheSegmentListIsTooBig) {
    const SpriteFile file{directory_at_six()};
    FrameByHand frame{file};
    for (std::size_t k = 0; k < segment_capacity; ++k) frame.append(0, spritegif::RunKind::drawn);
    EXPECT_EQ(file.buffers().segment_count, static_cast<std::int32_t>(segment_capacity));
    EXPECT_EQ(test_support::failure_line([&] { frame.append(0, spritegif::RunKind::drawn); }), "frame too big\n");
}

// Runs of the layout's longest skips covering places from `from` to `to`.
Bytes skips_covering(const char* layout, std::size_t from, std::size_t to) {
    const bool cel = std::string{layout} == "cel";
    const std::size_t longest = cel ? 128 : 127;
    Bytes runs;
    for (std::size_t left = to - from; left > 0;) {
        const std::size_t length = std::min(left, longest);
        runs.push_back(static_cast<std::uint8_t>(cel ? 256 - length : length));
        left -= length;
    }
    return runs;
}

// 15 pixels, whose only candidate width is 5: a CL2 group's frame 0 of a known width.
Bytes five_wide_cl2_runs() { return spritegif::encode_cl2_runs(spritegif::draw({"#...#", "#...#", "#####"})); }

// Near the end of the raster a run's 16-byte stores would pass it: there they are cut to the
// run. Runs of every kind that end at the raster's last place or a little before it write their
// places and nothing behind them (the segment list lies there), as the byte-at-a-time reference
// reads them; the frames fill the raster exactly.
TEST(FrameBuffers, RunsEndingNearTheEndOfTheRasterWriteTheirPlacesAlone) {
    struct Run {
        const char* name;
        const char* layout;
        Bytes bytes;
        std::size_t places;
    };
    Bytes cel_literal{100};
    Bytes cl2_literal{0xBF};
    for (int k = 1; k <= 100; ++k) cel_literal.push_back(static_cast<std::uint8_t>(k));
    for (int k = 1; k <= 65; ++k) cl2_literal.push_back(static_cast<std::uint8_t>(k));
    const Run runs[] = {
        {"cel literal of 100", "cel", cel_literal, 100},
        {"cel skip of 128", "cel", {0x80}, 128},
        {"cel skip of 5", "cel", {0xFB}, 5},
        {"cl2 literal of 65", "cl2", cl2_literal, 65},
        {"cl2 fill of 63", "cl2", {0x80, 9}, 63},
        {"cl2 skip of 127", "cl2", {0x7F}, 127},
    };
    for (const Run& run : runs) {
        for (const std::size_t places_behind : {0u, 1u, 16u, 17u, 143u}) {
            SCOPED_TRACE(std::string{run.name} + ", " + std::to_string(places_behind) + " places behind it");
            const std::size_t run_end = raster_size - places_behind;
            // A break of two drawn runs first, so that a cel frame has a width.
            const Bytes first{0x01, 7, 0x01, 7};
            const Bytes first_cl2{0xFF, 7, 0xFF, 7};
            const bool cel = std::string{run.layout} == "cel";
            const Bytes frame = joined({cel ? first : first_cl2, skips_covering(run.layout, 2, run_end - run.places), run.bytes,
                                        skips_covering(run.layout, run_end, raster_size)});
            const Bytes file = cel ? test_support::one_frame_file(frame)
                                   : joined({Bytes(spritegif::grouped_file_header_size, spritegif::file_header_filler),
                                             spritegif::frame_directory_with_frames({frame}, true)});
            const std::uint32_t base_offset = cel ? 0 : spritegif::grouped_file_header_size;
            const std::uint32_t start = base_offset + 12 + (cel ? 0 : spritegif::frame_header_size);
            const test_support::ReferenceFrame expected =
                test_support::reference_decode(run.layout, file, start, static_cast<std::uint32_t>(file.size()));
            const SpriteFile sprite{file};

            const spritegif::DecodedFrame decoded =
                cel ? spritegif::decode_cel_frame(sprite.stream(), sprite.buffers(), 0, 1, 0)
                    : spritegif::decode_first_cl2_frame(sprite.stream(), sprite.buffers(), base_offset);

            ASSERT_EQ(decoded.raster.size(), raster_size);
            EXPECT_TRUE(std::equal(expected.raster.begin(), expected.raster.end(), decoded.raster.begin()));
            EXPECT_EQ(listed_segments(sprite.buffers()), expected.segments);
        }
    }
}

// While a block holds whole CL2 runs the decoder takes them without its per-run tests. A frame
// whose last run, a literal of 65, ends exactly at the frame's end offset is taken that way to
// its end; one whose end offset lies a byte before that end leaves the last run, which crosses
// it, to the per-run path. Either way the frame reads as the reference reads it, and the next
// frame's bytes are not taken.
TEST(FrameWindow, Cl2RunsInBulkStopAtTheEndOffset) {
    Bytes runs{0x05, 0xBA, 3, 0xFB, 1, 2, 3, 4, 5, 0x00, 0x80, 4};
    for (int k = 0; k < 20; ++k) runs.insert(runs.end(), {0x7F, 0xBD, 6});
    runs.push_back(0xBF);
    for (int k = 1; k <= 65; ++k) runs.push_back(static_cast<std::uint8_t>(k));
    const Bytes next_frame{0xBD, 8, 0x7F, 0xBD, 8};
    for (const std::uint32_t cut : {0u, 1u}) {
        SCOPED_TRACE(cut == 0 ? "ends at the end offset" : "crosses the end offset");
        Bytes file = joined({Bytes(spritegif::grouped_file_header_size, spritegif::file_header_filler),
                             spritegif::frame_directory_with_frames({five_wide_cl2_runs(), runs, next_frame}, true)});
        // The end word of frame 1 is the start word of frame 2.
        const std::uint32_t base_offset = spritegif::grouped_file_header_size;
        const auto word = [&](std::size_t offset) {
            std::uint32_t value = 0;
            for (std::size_t k = 4; k-- > 0;) value = value << 8 | file[offset + k];
            return value;
        };
        const std::uint32_t start = base_offset + word(base_offset + 8) + spritegif::frame_header_size;
        const std::uint32_t end = base_offset + word(base_offset + 12) - cut;
        spritegif::put_u32(file, base_offset + 12, end - base_offset);
        const test_support::ReferenceFrame expected = test_support::reference_decode("cl2", file, start, end);
        const SpriteFile sprite{file};

        const std::int32_t width = spritegif::decode_first_cl2_frame(sprite.stream(), sprite.buffers(), base_offset).width;
        const spritegif::DecodedFrame decoded =
            spritegif::decode_later_cl2_frame(sprite.stream(), sprite.buffers(), 1, base_offset, width);

        EXPECT_EQ(Bytes(decoded.raster.begin(), decoded.raster.end()), expected.raster);
        EXPECT_EQ(listed_segments(sprite.buffers()), expected.segments);
    }
}

}  // namespace

// The sprite writer's choice of runs, read back in process with spritegif's own decoders.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "core/sprite_writer.hpp"
#include "core/cel.hpp"
#include "core/cl2.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::Bytes;
using spritegif::draw;
using spritegif::Picture;

Picture filled(int width, int height, int index) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<std::size_t>(width * height), static_cast<std::uint8_t>(index));
    return p;
}

// Width, height and every pixel of a decoded frame, against the picture.
::testing::AssertionResult reads_back(const spritegif::DecodedFrame& frame, const Picture& picture) {
    if (frame.width != picture.width || frame.height != picture.height)
        return ::testing::AssertionFailure() << "read " << frame.width << " x " << frame.height << ", meant " << picture.width
                                             << " x " << picture.height;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const auto place = static_cast<std::size_t>((picture.height - 1 - y) * picture.width + x);
            if (frame.raster[place] != picture.at(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " reads " << int{frame.raster[place]};
        }
    return ::testing::AssertionSuccess();
}

struct Case {
    const char* name;
    Picture picture;
};

// Pictures whose plain runs would be read at another width, or show no width at all.
const Case cel_cases[] = {
    {"one pixel", filled(1, 1, 5)},
    {"one transparent pixel", filled(1, 1, 0)},
    {"a row", draw({"##.#..##"})},
    {"a transparent row", filled(9, 1, 0)},
    {"a column", draw({"#", ".", "#", "#"})},
    {"rows of one full literal run", filled(127, 3, 7)},
    {"a row of one full literal run", filled(127, 1, 7)},
    {"rows of two full literal runs", filled(254, 2, 7)},
    {"rows of one full skip run", filled(128, 3, 0)},
    {"rows that end and begin with other kinds", draw({"#.#.", ".#.#", "#.#.", ".#.#"})},
    {"breaks every second row only", draw({"###", "...", "###", "..."})},
};

TEST(CelWriter, FramesReadBackAtTheirOwnWidth) {
    for (const Case& c : cel_cases) {
        SCOPED_TRACE(c.name);
        const test_support::SpriteFile file{spritegif::cel_file({c.picture})};
        EXPECT_TRUE(reads_back(spritegif::decode_cel_frame(file.stream(), file.buffers(), 0, 1, 0), c.picture));
    }
}

TEST(CelWriter, KeepsThePlainRunsWhereTheyShowTheWidth) {
    // Bottom row first: skip 1, literal 1; literal 1, skip 1. The two literals make a break at 2.
    EXPECT_EQ(spritegif::encode_cel_runs(draw({"#.", ".#"})), (Bytes{0xFF, 0x01, 0x01, 0x01, 0x01, 0xFF}));
}

TEST(CelWriter, EndsAFullRowWithALiteralRunOfNoPixels) {
    // A full run is never a break: runs of no pixels after it make one at the end of the row.
    Bytes expected{0x7F};
    expected.insert(expected.end(), 127, 0x07);
    expected.insert(expected.end(), {0x00, 0x00});
    EXPECT_EQ(spritegif::encode_cel_runs(filled(127, 1, 7)), expected);
}

const Case cl2_cases[] = {
    {"nothing drawn", filled(12, 8, 0)},
    {"a lone bar, one row of the frame", draw({"....................", "....................", "####################",
                                                "....................", "....................", "...................."})},
    {"the plain runs suffice", draw({"..##..", ".####.", "######", ".####.", "..##.."})},
};

TEST(Cl2Writer, FramesReadBackAtTheirOwnWidth) {
    for (const Case& c : cl2_cases) {
        SCOPED_TRACE(c.name);
        const test_support::SpriteFile file{spritegif::cl2_file({{c.picture}})};
        EXPECT_TRUE(reads_back(
            spritegif::decode_first_cl2_frame(file.stream(), file.buffers(), spritegif::grouped_file_header_size),
            c.picture));
    }
}

// 720 x 1001 is 720,720 places, the length of the most candidate widths (240). Of the pictures
// below, only the diagonal has an encoding read back at its width; it takes whole columns of
// index 0 to find.
Picture drawn_where(int width, int height, bool (*drawn)(int x, int y)) {
    Picture p = filled(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (drawn(x, y)) p.pixels[static_cast<std::size_t>(y * width + x)] = 5;
    return p;
}

TEST(Cl2Writer, PlansTheFirstFrameOfAGroupOrSaysWhyNot) {
    struct Plan {
        const char* name;
        Picture picture;
        spritegif::Cl2Plan plan;
    };
    const Plan plans[] = {
        {"a diagonal every seventh place", drawn_where(720, 1001, [](int x, int y) { return ((x - y) % 7 + 7) % 7 == 0; }),
         spritegif::Cl2Plan::read_right},
        {"drawn all over", filled(720, 1001, 7), spritegif::Cl2Plan::nothing_to_draw},
        {"a checkerboard", drawn_where(720, 1001, [](int x, int y) { return (x + y) % 2 == 0; }), spritegif::Cl2Plan::not_found},
        {"one row", filled(30, 1, 7), spritegif::Cl2Plan::no_candidate},
    };
    for (const Plan& c : plans) {
        SCOPED_TRACE(c.name);
        const spritegif::Cl2Frame encoded = spritegif::encode_cl2_frame(c.picture, true);
        EXPECT_EQ(encoded.plan, c.plan);
        if (c.plan != spritegif::Cl2Plan::read_right) continue;
        const test_support::SpriteFile file{spritegif::cl2_file({{c.picture}})};
        EXPECT_TRUE(reads_back(
            spritegif::decode_first_cl2_frame(file.stream(), file.buffers(), spritegif::grouped_file_header_size),
            c.picture));
    }
}

// A later frame takes frame 0's width whatever its runs, so it keeps its plain runs.
TEST(Cl2Writer, LaterFramesOfAGroupAreNotPlanned) {
    const Picture diagonal = drawn_where(720, 1001, [](int x, int y) { return ((x - y) % 7 + 7) % 7 == 0; });
    const Picture first = drawn_where(720, 1001, [](int x, int) { return x < 600; });
    const Bytes file = spritegif::cl2_file({{first, diagonal}});
    const Bytes plain = spritegif::encode_cl2_frame(diagonal, false).runs;
    EXPECT_NE(plain, spritegif::encode_cl2_frame(diagonal, true).runs);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), file.end() - static_cast<std::ptrdiff_t>(plain.size())));
    const test_support::SpriteFile sprite{file};
    const spritegif::DecodedFrame frame_0 =
        spritegif::decode_first_cl2_frame(sprite.stream(), sprite.buffers(), spritegif::grouped_file_header_size);
    EXPECT_TRUE(reads_back(frame_0, first));
    EXPECT_TRUE(reads_back(spritegif::decode_later_cl2_frame(sprite.stream(), sprite.buffers(), 1,
                                                             spritegif::grouped_file_header_size, frame_0.width),
                           diagonal));
}

}  // namespace

namespace {

// The size kept frame by frame is the size of the file made of the same runs, in every layout,
// for groups of no, one and several frames (headers only on groups of two or more, a cl2 file's
// filler behind a last empty group); and the file of pieces reads as those bytes, read whole or
// in reads that cross its pieces, with its runs at the same offsets.
TEST(SpriteFileSize, IsTheSizeOfTheFileOfTheRunsThatThePiecesRead) {
    using spritegif::Layout;
    using Groups = std::vector<std::vector<std::size_t>>;  // the runs' sizes
    const struct {
        const char* name;
        Layout layout;
        Groups groups;
    } cases[] = {
        {"cel, no frame", Layout::cel, {{}}},
        {"cel, one frame", Layout::cel, {{7}}},
        {"cel, three frames", Layout::cel, {{7, 1, 300}}},
        {"cow, groups of one, none and two", Layout::cow, {{5}, {}, {9, 2}}},
        {"cl2, groups of two and one", Layout::cl2, {{4, 8}, {3}}},
        {"cl2, a last group of none", Layout::cl2, {{4}, {}}},
        {"cl2, a first group of none", Layout::cl2, {{}, {6, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spritegif::SpriteFileSize size{c.layout};
        std::vector<std::vector<Bytes>> runs;
        std::vector<spritegif::EncodedGroup> groups;
        for (const auto& group : c.groups) {
            size.begin_group();
            runs.emplace_back();
            groups.emplace_back();
            for (const std::size_t runs_size : group) {
                size.add_frame(runs_size);
                runs.back().push_back(Bytes(runs_size, static_cast<std::uint8_t>(0x81 + runs.back().size())));
                groups.back().frames.emplace_back();
            }
        }
        std::vector<spritegif::EncodedGroup> pieced_groups = groups;
        const Bytes file = spritegif::file_of_runs(c.layout, runs, groups);
        EXPECT_EQ(size.bytes(), file.size());

        spritegif::PiecedSpriteFile pieces{c.layout, runs, pieced_groups};
        ASSERT_EQ(pieces.size(), file.size());
        for (const std::size_t read_size : {file.size() + 1, std::size_t{3}}) {
            Bytes read;
            Bytes chunk(read_size);
            for (std::size_t count; (count = pieces.read_at(read.size(), chunk)) > 0;)
                read.insert(read.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
            EXPECT_EQ(read, file) << "read " << read_size << " at a time";
        }
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (std::size_t f = 0; f < groups[g].frames.size(); ++f)
                EXPECT_EQ(pieced_groups[g].frames[f].runs_offset, groups[g].frames[f].runs_offset);
    }
}

// Past 4 GiB the offsets would wrap: the size is counted in 64 bits, whatever the frames add up to.
TEST(SpriteFileSize, CountsPastTheLargestFile) {
    using spritegif::largest_sprite_file;
    spritegif::SpriteFileSize size{spritegif::Layout::cel};
    size.begin_group();
    size.add_frame(0x7FFFFFF0);
    // A directory of two frames is 16 bytes, and each frame has a 10-byte header.
    size.add_frame(0xFFFFFFFF - 0x7FFFFFF0 - 16 - 20);
    EXPECT_EQ(size.bytes(), largest_sprite_file);
    size.add_frame(0);
    EXPECT_EQ(size.bytes(), largest_sprite_file + 4 + 10);

    spritegif::SpriteFileSize groups{spritegif::Layout::cow};
    for (int k = 0; k < 3; ++k) {
        groups.begin_group();
        groups.add_frame(0x7FFFFFFF);
    }
    EXPECT_EQ(groups.bytes(), 32 + 3 * (12 + std::uint64_t{0x7FFFFFFF}));
}

}  // namespace

// Round trips through the machine's netpbm: sprite files drawn here are converted by the built
// binary with the real ppmtogif, and every GIF that comes out is decoded again with giftopnm and
// compared, byte for byte, with the PPM of the picture as it was drawn. A frame comes back only
// when its width was inferred right, its rows were written top first and every index went
// through the palette.
//
// The pictures look like real sprites, so that the width inference has what it needs: the CEL
// frames have rows that end and begin with pixels of one kind (a transparent margin, or drawn
// edges), and the first frame of every CL2 group is a shape whose drawn pixels line up in columns
// only at its true width.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "drawn_picture.hpp"
#include "support/required_programs.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::draw;
using spritegif::Picture;
using test_support::Bytes;

// Columns 1 to 16 of 16 rows hold every index once, 0 at the top left (so transparent) to 255 at
// the bottom right; columns 0 and 17 are a transparent margin.
Picture every_index() {
    Picture picture;
    picture.width = 18;
    picture.height = 16;
    for (int y = 0; y < picture.height; ++y) {
        picture.pixels.push_back(0);
        for (int x = 0; x < 16; ++x) picture.pixels.push_back(static_cast<std::uint8_t>(16 * y + x));
        picture.pixels.push_back(0);
    }
    return picture;
}

// A banner of 72 drawn pixels a row between transparent margins. Rows of one index (in CL2 the
// longest fill run, 63, and the rest) alternate with rows of 72 different indices (the longest
// literal run, 65, and the rest).
Picture banner() {
    Picture picture;
    picture.width = 83;
    picture.height = 13;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const bool margin = x < 5 || x >= 77;
            const int index = margin ? 0 : y % 2 == 0 ? 220 + y : 130 + (x - 5) + y;
            picture.pixels.push_back(static_cast<std::uint8_t>(index));
        }
    return picture;
}

const Picture ball = draw({
    "..####..",
    ".#oooo#.",
    "#oo@@oo#",
    "#oo@@oo#",
    ".#oooo#.",
    "..####..",
}, "#o@");

// Wider than the longest runs: a drawn row is a full literal run of 127 and the rest, and the gap
// is a full skip run of 128 and the rest; neither full run ends a row.
const Picture beam = draw({
    std::string(140, '#'),
    "##" + std::string(130, '.') + "########",
    std::string(140, '='),
    "###" + std::string(129, '.') + "========",
}, "#=");

const Picture walker = draw({
    "..ooo..",
    "..o*o..",
    "...#...",
    ".#####.",
    "#.###.#",
    "#.###.#",
    "..###..",
    "..#.#..",
    "..#.#..",
    ".##.##.",
    "..=.=..",
    "..=.=..",
    "..=.=..",
    "..=.=..",
    ".==.==.",
}, "#o*=");

const Picture gem_large = spritegif::gem_picture();

const Picture gem_turned = draw({
    "....#....",
    "...#o#...",
    "..#ooo#..",
    ".#ooooo#.",
    "#ooo+ooo#",
    ".#ooooo#.",
    "..#ooo#..",
}, "#o+");

const Picture gem_small = draw({
    "..#####..",
    ".#ooooo#.",
    "#ooo+ooo#",
    ".#ooooo#.",
    "..#####..",
}, "#o+");

const Picture flame_high = draw({
    "....#.......",
    "...##...#...",
    "...###.##...",
    "..#####.##..",
    "..########..",
    ".##########.",
    ".####oo####.",
    ".###oooo###.",
    "..##oyyo##..",
    "...######...",
}, "#oy");

const Picture flame_low = draw({
    "...##.......",
    "...###..#...",
    "..####.###..",
    "..#########.",
    ".###ooo####.",
    ".##oooyoo##.",
    ".##ooyyyo##.",
    "..##oooo##..",
    "...######...",
    "............",
}, "#oy");

const Picture tree = draw({
    "......*......",
    ".....###.....",
    "....##o##....",
    "...#######...",
    "..###o###o#..",
    ".###########.",
    "......=......",
    "......=......",
    ".....===.....",
}, "#o*=");

struct ExpectedFrame {
    std::string gif_name;
    Picture picture;
};

// The first pixel at which the decoded PPM differs from the picture's, with both colours.
::testing::AssertionResult same_ppm(const Bytes& decoded, const Bytes& expected, const Picture& picture) {
    const std::size_t pixel_bytes = picture.pixels.size() * 3;
    const std::size_t header_size = expected.size() - pixel_bytes;
    const std::string expected_header(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(header_size));
    if (decoded.size() != expected.size() ||
        !std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(header_size), decoded.begin())) {
        const std::size_t shown = std::min(decoded.size(), header_size + 8);
        return ::testing::AssertionFailure()
               << "expected a PPM of " << expected.size() << " bytes with the header " << ::testing::PrintToString(expected_header)
               << ", got " << decoded.size() << " bytes beginning "
               << ::testing::PrintToString(std::string(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(shown)));
    }
    for (std::size_t pixel = 0; pixel < picture.pixels.size(); ++pixel) {
        const std::size_t at = header_size + 3 * pixel;
        if (std::equal(decoded.begin() + static_cast<std::ptrdiff_t>(at), decoded.begin() + static_cast<std::ptrdiff_t>(at + 3),
                       expected.begin() + static_cast<std::ptrdiff_t>(at)))
            continue;
        const auto rgb = [&](const Bytes& ppm) {
            std::ostringstream text;
            text << int{ppm[at]} << ',' << int{ppm[at + 1]} << ',' << int{ppm[at + 2]};
            return text.str();
        };
        return ::testing::AssertionFailure()
               << "pixel x " << pixel % static_cast<std::size_t>(picture.width) << ", row "
               << pixel / static_cast<std::size_t>(picture.width) << " from the top (index " << int{picture.pixels[pixel]}
               << ") should be " << rgb(expected) << ", is " << rgb(decoded);
    }
    return ::testing::AssertionSuccess();
}

class NetpbmRoundtrip : public ::testing::Test, protected test_support::SpriteFolder {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "no netpbm is built for Windows here";
#endif
        test_support::require_programs(test_support::netpbm_available(), "ppmtogif or giftopnm");
    }

    // Converts the sprite file with the real converter and checks that exactly the given frames
    // were reported, in order, each with the width and height it was drawn with, and that each
    // GIF decodes to its picture in the palette's colours.
    void expect_round_trip(const std::string& type, const Bytes& sprite, const std::vector<ExpectedFrame>& frames) {
        const auto result = convert(type, "hero." + type, sprite, test_support::Converter::real);

        ASSERT_EQ(result.exit_status, 0) << result.standard_error;
        std::string reports;
        for (const ExpectedFrame& frame : frames) {
            const Picture& p = frame.picture;
            reports += test_support::report_line(p.width * p.height, p.width, p.height);
        }
        // ppmtogif writes its own chatter on the same standard error; only our lines count.
        EXPECT_EQ(test_support::report_lines(result.standard_error), reports);

        for (const ExpectedFrame& frame : frames) {
            SCOPED_TRACE(frame.gif_name);
            EXPECT_TRUE(same_ppm(test_support::decode_gif(dir / frame.gif_name), ppm(frame.picture), frame.picture));
        }
    }
};

TEST_F(NetpbmRoundtrip, CelFramesOfDifferentWidthsComeBackUpright) {
    const std::vector<ExpectedFrame> frames{
        {"hero_000.gif", ball},
        {"hero_001.gif", every_index()},
        {"hero_002.gif", beam},
        {"hero_003.gif", walker},
    };
    std::vector<Picture> pictures;
    for (const ExpectedFrame& frame : frames) pictures.push_back(frame.picture);

    expect_round_trip("cel", spritegif::cel_file(pictures), frames);
}

TEST_F(NetpbmRoundtrip, CelFileOfOneFrameComesBackUnderTheBaseName) {
    expect_round_trip("cel", spritegif::cel_file({every_index()}), {{"hero.gif", every_index()}});
}

TEST_F(NetpbmRoundtrip, CowGroupsKeepTheirOwnWidths) {
    const std::vector<std::vector<Picture>> groups{
        {gem_large, gem_turned, gem_small},
        {walker},  // a group of one frame still numbers its frame
        {flame_high, flame_low},
        {beam, beam},
    };
    expect_round_trip("cow", spritegif::cow_file(groups),
                      {
                          {"hero_000_000.gif", gem_large},
                          {"hero_000_001.gif", gem_turned},
                          {"hero_000_002.gif", gem_small},
                          {"hero_001_000.gif", walker},
                          {"hero_002_000.gif", flame_high},
                          {"hero_002_001.gif", flame_low},
                          {"hero_003_000.gif", beam},
                          {"hero_003_001.gif", beam},
                      });
}

TEST_F(NetpbmRoundtrip, Cl2GroupsShareTheWidthOfTheirFirstFrame) {
    const std::vector<std::vector<Picture>> groups{
        {flame_high, flame_low},
        {gem_large, gem_turned, gem_small},  // the last is lower, and as wide
        {every_index()},
        {tree},
        {walker},
        {banner()},
    };
    expect_round_trip("cl2", spritegif::cl2_file(groups),
                      {
                          {"hero_000_000.gif", flame_high},
                          {"hero_000_001.gif", flame_low},
                          {"hero_001_000.gif", gem_large},
                          {"hero_001_001.gif", gem_turned},
                          {"hero_001_002.gif", gem_small},
                          {"hero_002_000.gif", every_index()},
                          {"hero_003_000.gif", tree},
                          {"hero_004_000.gif", walker},
                          {"hero_005_000.gif", banner()},
                      });
}

}  // namespace

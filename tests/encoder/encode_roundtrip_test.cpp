// Round trips through the machine's netpbm and giflib: seeded random sprites are encoded by
// spritegif-encode, converted into GIFs by spritegif with the real ppmtogif, and encoded back from
// those GIFs (and from the animations gifsicle merges of them), which must give the very same
// bytes; and the same through the GIFs and animations that spritegif writes itself (-i, -a),
// which the encoder reads by index, also with a palette whose colours repeat. The sprites are shapes on a transparent ground with pixels of noise, in sizes that reach
// every corner of the run encodings and the width inference.
//
// The width inference is a heuristic, and the CL2 one cannot see every width whatever the runs:
// a first frame too narrow or too flat has no candidate width at all, and wide drawn areas look
// like rows of a narrower width. The encoder's own read-back check is the judge: the frames it
// refuses are left out and the rest go round. CEL frames are never refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/sprite_writer.hpp"
#include "support/required_programs.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"
#include "support/test_images.hpp"

namespace {

using spritegif::Picture;
using test_support::Bytes;
using test_support::ScratchDirectory;
using Groups = std::vector<std::vector<Picture>>;

// Rectangles and discs of random indices on a transparent ground, one pixel in fifty of random
// noise (transparent or not), and three rows left empty.
Picture random_sprite(std::mt19937& random, int width, int height) {
    Picture p = spritegif::transparent_picture(width, height);
    const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto put = [&](int x, int y, int index) {
        if (x >= 0 && y >= 0 && x < width && y < height) p.pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(index);
    };
    for (int shape = uniform(1, 4); shape > 0; --shape) {
        const int index = uniform(1, 255);
        const int cx = uniform(0, width - 1), cy = uniform(0, height - 1);
        const int rx = uniform(0, std::max(1, width / 3)), ry = uniform(0, std::max(1, height / 3));
        const bool disc = uniform(0, 1) == 1;
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                const double dx = rx == 0 ? 0 : static_cast<double>(x - cx) / rx, dy = ry == 0 ? 0 : static_cast<double>(y - cy) / ry;
                if (!disc || dx * dx + dy * dy <= 1.0) put(x, y, (x + y) % 3 == 0 ? uniform(1, 255) : index);
            }
    }
    for (std::size_t place = 0; place < p.pixels.size(); ++place)
        if (uniform(0, 49) == 0) p.pixels[place] = static_cast<std::uint8_t>(uniform(0, 255));
    if (height > 4)
        for (int row = 0; row < 3; ++row) std::fill_n(p.pixels.begin() + uniform(0, height - 1) * width, width, 0);
    return p;
}

// Entry 0 is black, the colour that ppmtogif -t 0,0,0 makes transparent, and no other entry is.
Bytes black_zero_palette() {
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(static_cast<std::uint8_t>(i));
        palette.push_back(static_cast<std::uint8_t>(i == 0 ? 0 : 255 - i));
        palette.push_back(static_cast<std::uint8_t>((i * 37) & 0xFF));
    }
    return palette;
}

// Every entry has a colour of its own, none of them black: entry 0's green goes through the GIF
// as an ordinary colour and comes back transparent by being entry 0's.
Bytes green_zero_palette() {
    Bytes palette = black_zero_palette();
    palette[1] = 255;
    return palette;
}

// Entry i has the colour of entry i % 64: every colour stands four times, entry 0's too. Only a
// GIF read by index tells the entries apart.
Bytes repeating_palette() {
    Bytes palette = black_zero_palette();
    for (std::size_t entry = 64; entry < 256; ++entry)
        std::copy_n(palette.begin() + static_cast<std::ptrdiff_t>(entry % 64 * 3), 3, palette.begin() + static_cast<std::ptrdiff_t>(entry * 3));
    return palette;
}

struct Sizes {
    int width;
    int height;
};

// 1 x 1, a row, a column, 640 x 480, runs at and around their longest, and a frame of nothing.
const std::vector<Sizes> cel_sizes{{1, 1}, {17, 1}, {1, 13}, {640, 480}, {130, 9}, {127, 3}, {128, 4}, {255, 2}, {33, 20}};

struct Layout {
    const char* name;
    std::string type;
    Groups (*make)(std::mt19937&);
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

Groups cel_groups(std::mt19937& random) {
    std::vector<Picture> frames;
    for (const Sizes& size : cel_sizes) frames.push_back(random_sprite(random, size.width, size.height));
    frames.push_back(spritegif::transparent_picture(12, 8));
    return {frames};
}

Groups cow_groups(std::mt19937& random) {
    Groups groups{{random_sprite(random, 1, 1)}, {}, {spritegif::transparent_picture(12, 8)}};
    for (const Sizes& size : cel_sizes) groups.back().push_back(random_sprite(random, size.width, size.height));
    groups.push_back({random_sprite(random, 16, 1), random_sprite(random, 1, 16)});
    return groups;
}

// A cl2 group has the width of its first frame.
Groups cl2_groups(std::mt19937& random) {
    return {
        {random_sprite(random, 1, 1)},
        {random_sprite(random, 17, 1), random_sprite(random, 17, 9)},
        {random_sprite(random, 1, 13)},
        {random_sprite(random, 640, 480), random_sprite(random, 640, 300), spritegif::transparent_picture(640, 2)},
        {random_sprite(random, 33, 20), random_sprite(random, 33, 25), spritegif::transparent_picture(33, 20)},
        {},
        {random_sprite(random, 130, 9)},
        {random_sprite(random, 6, 3), random_sprite(random, 6, 1)},
        {spritegif::transparent_picture(12, 8)},
        {random_sprite(random, 128, 4), random_sprite(random, 128, 7)},
        {random_sprite(random, 255, 2)},
        {},
    };
}

Bytes written(const std::string& type, const Groups& groups) {
    if (type == "cel") return spritegif::cel_file(groups.front());
    return type == "cow" ? spritegif::cow_file(groups) : spritegif::cl2_file(groups);
}

std::string numbered(const std::string& stem, std::size_t number) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "_%03zu", number);
    return stem + digits;
}

// The GIFs that spritegif names for the frames, one list per group, and the animations.
std::vector<std::vector<std::string>> frame_gifs(const std::string& type, const Groups& groups) {
    std::vector<std::vector<std::string>> names;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        std::vector<std::string>& frames = names.emplace_back();
        const std::string stem = type == "cel" ? "hero" : numbered("hero", group);
        for (std::size_t frame = 0; frame < groups[group].size(); ++frame)
            frames.push_back(type == "cel" && groups[group].size() == 1 ? "hero.gif" : numbered(stem, frame) + ".gif");
    }
    return names;
}

// The image arguments: each group's files, with -g before every group but the first.
std::vector<std::string> image_arguments(const std::vector<std::vector<std::string>>& groups) {
    std::vector<std::string> arguments;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        if (group > 0) arguments.push_back("-g");
        arguments.insert(arguments.end(), groups[group].begin(), groups[group].end());
    }
    return arguments;
}

std::string expected_reports(const Groups& groups) {
    std::string reports;
    for (const auto& group : groups)
        for (const Picture& p : group)
            reports += "length = " + std::to_string(p.width * p.height) + ", width = " + std::to_string(p.width) +
                       ", height = " + std::to_string(p.height) + "\n";
    return reports;
}

// Frames that the read-back check names: "frame F" or "frame F of group G", and then the line
// that says that the file is not written.
std::vector<std::pair<std::size_t, std::size_t>> refused_frames(const std::string& standard_error) {
    std::vector<std::pair<std::size_t, std::size_t>> frames;
    static const std::regex line{R"(^[^:]+: frame (\d+)(?: of group (\d+))? would (?:not )?be read back.*$)"};
    static const std::regex not_written{R"(^the output [^ ]+ is not written; -k writes it all the same$)"};
    std::istringstream lines(standard_error);
    for (std::string text; std::getline(lines, text);) {
        if (std::regex_match(text, not_written)) {
            EXPECT_TRUE(lines.peek() == EOF) << "a line after: " << text;
            continue;
        }
        std::smatch match;
        if (!std::regex_match(text, match, line)) {
            ADD_FAILURE() << "not a read-back line: " << text;
            continue;
        }
        frames.emplace_back(match[2].matched ? std::stoul(match[2]) : 0, std::stoul(match[1]));
    }
    return frames;
}

class EncodeRoundTrip : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        test_support::require_programs(test_support::netpbm_available() && test_support::program_available("gifsicle"),
                                       "ppmtogif, giftopnm or gifsicle");
    }

    // Encodes the groups from PAM images; the frames that the read-back check refuses are left
    // out and the rest encoded again. Returns the groups that were encoded, and the file.
    Groups encode_accepted(const ScratchDirectory& dir, const std::string& type, const Bytes& palette, Groups groups,
                           std::size_t& refused) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::vector<std::vector<std::string>> names;
            for (std::size_t group = 0; group < groups.size(); ++group) {
                std::vector<std::string>& files = names.emplace_back();
                for (std::size_t frame = 0; frame < groups[group].size(); ++frame) {
                    files.push_back("in_" + std::to_string(group) + "_" + std::to_string(frame) + ".pam");
                    test_support::write_file(dir / files.back(), test_support::pam_of(groups[group][frame], palette));
                }
            }
            std::vector<std::string> arguments{type, "pal", "hero." + type};
            const std::vector<std::string> images = image_arguments(names);
            arguments.insert(arguments.end(), images.begin(), images.end());
            const auto result = test_support::run_spritegif_encode(arguments, dir.path());
            if (result.exit_status == 0) {
                EXPECT_EQ(result.standard_error, "");
                EXPECT_TRUE(test_support::read_file(dir / ("hero." + type)) == written(type, groups)) << "not the writer's bytes";
                return groups;
            }
            EXPECT_FALSE(std::filesystem::exists(dir / ("hero." + type)));
            const auto frames = refused_frames(result.standard_error);
            if (frames.empty()) break;
            for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
                auto& group = groups.at(it->first);
                group.erase(group.begin() + static_cast<std::ptrdiff_t>(it->second));
                ++refused;
            }
        }
        ADD_FAILURE() << "the encoder does not settle";
        return {};
    }

    // The sprite file through spritegif into GIFs and back through spritegif-encode, from the
    // frame GIFs and from the merged animations of groups whose frames share one size; both must
    // give the file's bytes. Returns how many frames the encoder refused.
    std::size_t expect_same_bytes_back(const std::string& type, const Bytes& palette, const Groups& drawn) {
        const ScratchDirectory dir;
        test_support::write_file(dir / "pal", palette);
        std::size_t refused = 0;
        const Groups groups = encode_accepted(dir, type, palette, drawn, refused);
        const std::string sprite_name = "hero." + type;
        if (!std::filesystem::exists(dir / sprite_name)) return refused;
        const Bytes sprite = test_support::read_file(dir / sprite_name);

        const auto converted = test_support::run_spritegif({type, "pal", sprite_name}, dir.path(), test_support::Converter::real);
        EXPECT_EQ(converted.exit_status, 0) << converted.standard_error;
        EXPECT_EQ(test_support::report_lines(converted.standard_error), expected_reports(groups));

        const auto frames = frame_gifs(type, groups);
        std::vector<std::string> arguments{type, "pal", "again." + type};
        const std::vector<std::string> images = image_arguments(frames);
        arguments.insert(arguments.end(), images.begin(), images.end());
        const auto encoded = test_support::run_spritegif_encode(arguments, dir.path());
        EXPECT_EQ(encoded.exit_status, 0) << encoded.standard_error;
        EXPECT_EQ(encoded.standard_error, "");
        EXPECT_TRUE(test_support::read_file(dir / ("again." + type)) == sprite) << "from the frame GIFs";

        std::vector<std::vector<std::string>> animations;
        for (std::size_t group = 0; group < frames.size(); ++group) {
            const auto& pictures = groups[group];
            const bool one_size = std::all_of(pictures.begin(), pictures.end(), [&](const Picture& p) {
                return p.width == pictures.front().width && p.height == pictures.front().height;
            });
            if (pictures.empty() || !one_size) {
                animations.push_back(frames[group]);
                continue;
            }
            const std::string name = "animation_" + std::to_string(group) + ".gif";
            std::string command = "cd '" + dir.path().string() + "' && gifsicle --disposal=background --transparent=#000000 --delay=20 --loopcount=forever";
            for (const std::string& frame : frames[group]) command += " " + frame;
            EXPECT_EQ(std::system((command + " > " + name).c_str()), 0);
            animations.push_back({name});
        }
        arguments = {type, "pal", "animated." + type};
        const std::vector<std::string> merged = image_arguments(animations);
        arguments.insert(arguments.end(), merged.begin(), merged.end());
        const auto from_animations = test_support::run_spritegif_encode(arguments, dir.path());
        EXPECT_EQ(from_animations.exit_status, 0) << from_animations.standard_error;
        // Black, which the merge makes transparent, is entry 0's colour or none of the palette's.
        EXPECT_EQ(from_animations.standard_error, "");
        EXPECT_TRUE(test_support::read_file(dir / ("animated." + type)) == sprite) << "from the animations";
        return refused;
    }
};

// Whether the group's frames share one size: its animation's screen is then each frame's.
bool of_one_size(const std::vector<Picture>& pictures) {
    return std::all_of(pictures.begin(), pictures.end(), [&](const Picture& p) {
        return p.width == pictures.front().width && p.height == pictures.front().height;
    });
}

// The animations that spritegif -a names, one list per group: none for a group of no frames.
std::vector<std::vector<std::string>> animation_gifs(const std::string& type, const Groups& groups) {
    std::vector<std::vector<std::string>> names;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        std::vector<std::string>& animation = names.emplace_back();
        if (!groups[group].empty()) animation.push_back(type == "cel" ? "hero.gif" : numbered("hero", group) + ".gif");
    }
    return names;
}

// The sprite file (the writer's bytes of the groups) through spritegif -i and -a, with no
// converter, and back through spritegif-encode from the frame GIFs and from the animations (of
// the groups whose frames share one size; the frame GIFs of the others): both must give the
// file's bytes.
void expect_same_bytes_back_in_process(const std::string& type, const Bytes& palette, const Groups& groups) {
    const Bytes sprite = written(type, groups);
    const std::string sprite_name = "hero." + type;
    const ScratchDirectory frames_dir;
    const ScratchDirectory animations_dir;
    for (const ScratchDirectory* dir : {&frames_dir, &animations_dir}) {
        test_support::write_file(*dir / "pal", palette);
        test_support::write_file(*dir / sprite_name, sprite);
    }
    const auto by_frames = test_support::run_spritegif({"-i", type, "pal", sprite_name}, frames_dir.path(), test_support::Converter::none);
    EXPECT_EQ(by_frames.exit_status, 0) << by_frames.standard_error;
    EXPECT_EQ(by_frames.standard_error, expected_reports(groups));
    const auto animated = test_support::run_spritegif({"-a", "-j", "4", type, "pal", sprite_name}, animations_dir.path(),
                                                      test_support::Converter::none);
    EXPECT_EQ(animated.exit_status, 0) << animated.standard_error;

    const auto frames = frame_gifs(type, groups);
    std::vector<std::string> arguments{type, "pal", "again." + type};
    const std::vector<std::string> images = image_arguments(frames);
    arguments.insert(arguments.end(), images.begin(), images.end());
    const auto encoded = test_support::run_spritegif_encode(arguments, frames_dir.path());
    EXPECT_EQ(encoded.exit_status, 0) << encoded.standard_error;
    EXPECT_TRUE(test_support::read_file(frames_dir / ("again." + type)) == sprite) << "from the frame GIFs of -i";

    const auto animation_names = animation_gifs(type, groups);
    std::vector<std::vector<std::string>> animations;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        if (of_one_size(groups[group])) {
            animations.push_back(animation_names[group]);
            continue;
        }
        for (const std::string& frame : frames[group])
            std::filesystem::copy_file(frames_dir / frame, animations_dir / frame, std::filesystem::copy_options::overwrite_existing);
        animations.push_back(frames[group]);
    }
    arguments = {type, "pal", "again." + type};
    const std::vector<std::string> merged = image_arguments(animations);
    arguments.insert(arguments.end(), merged.begin(), merged.end());
    const auto from_animations = test_support::run_spritegif_encode(arguments, animations_dir.path());
    EXPECT_EQ(from_animations.exit_status, 0) << from_animations.standard_error;
    EXPECT_EQ(from_animations.standard_error, "") << "index 0 is the transparent one of -a";
    EXPECT_TRUE(test_support::read_file(animations_dir / ("again." + type)) == sprite) << "from the animations of -a";
}

TEST_P(EncodeRoundTrip, RandomSpritesComeBackByteForByte) {
    std::size_t frames = 0, refused = 0;
    for (const unsigned seed : {1u, 2u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random{seed};
        const Groups groups = GetParam().make(random);
        for (const auto& group : groups) frames += 2 * group.size();
        {
            SCOPED_TRACE("entry 0 black, transparent in the GIFs");
            refused += expect_same_bytes_back(GetParam().type, black_zero_palette(), groups);
        }
        {
            SCOPED_TRACE("entry 0 green, a colour of its own in the GIFs");
            refused += expect_same_bytes_back(GetParam().type, green_zero_palette(), groups);
        }
    }
    if (GetParam().type != "cl2") {
        EXPECT_EQ(refused, 0u);
    }
    // Besides the frames without candidate widths, a wide frame of two rows resists; the rest go
    // round.
    EXPECT_LT(refused * 3, frames) << refused << " of " << frames << " frames refused";
}

TEST_P(EncodeRoundTrip, RandomSpritesComeBackByteForByteThroughTheInProcessGifs) {
    for (const unsigned seed : {1u, 2u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random{seed};
        // The frames that the encoder accepts, which every palette's file holds alike.
        const ScratchDirectory dir;
        test_support::write_file(dir / "pal", black_zero_palette());
        std::size_t refused = 0;
        const Groups groups = encode_accepted(dir, GetParam().type, black_zero_palette(), GetParam().make(random), refused);
        struct Case {
            const char* name;
            Bytes palette;
        };
        const Case cases[] = {
            {"entry 0 black", black_zero_palette()},
            {"entry 0 green", green_zero_palette()},
            {"every colour four times", repeating_palette()},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            expect_same_bytes_back_in_process(GetParam().type, c.palette, groups);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EncodeRoundTrip,
                         ::testing::Values(Layout{"Cel", "cel", cel_groups}, Layout{"Cow", "cow", cow_groups},
                                           Layout{"Cl2", "cl2", cl2_groups}),
                         [](const ::testing::TestParamInfo<Layout>& test) { return std::string{test.param.name}; });

// Entry 0 green, entry 1 black, entry 2 the dark grey that ppmtogif -t 0,0,0 marks transparent
// in a frame without black.
Bytes black_one_palette() {
    Bytes palette = green_zero_palette();
    const std::uint8_t black_then_grey[] = {0, 0, 0, 40, 40, 40};
    std::copy(std::begin(black_then_grey), std::end(black_then_grey), palette.begin() + 3);
    return palette;
}

// The frame GIFs of the classic form, merged by gifsicle as the README does and as it does by
// default, come back without the colour made transparent, which the encoder cannot tell from a
// hole there: it writes the file and names every image that lost pixels so. spritegif -a marks
// index 0 alone, and its animation comes back whole.
TEST(EncodeMergedAnimations, ColoursMadeTransparentByTheMergeAreNamed) {
    test_support::require_programs(test_support::netpbm_available() && test_support::program_available("gifsicle"),
                                   "ppmtogif, giftopnm or gifsicle");
    const Picture with_black{4, 3, {1, 1, 7, 7, 0, 7, 1, 0, 7, 7, 7, 7}};
    const Picture without_black{4, 3, {7, 7, 7, 7, 0, 7, 2, 0, 7, 2, 7, 7}};
    const Bytes sprite = spritegif::cel_file({with_black, without_black});
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", black_one_palette());
    test_support::write_file(dir / "hero.cel", sprite);
    const auto converted = test_support::run_spritegif({"cel", "pal", "hero.cel"}, dir.path(), test_support::Converter::real);
    ASSERT_EQ(converted.exit_status, 0) << converted.standard_error;
    const std::string merge = "cd '" + dir.path().string() + "' && gifsicle --disposal=background --delay=20 --loopcount=forever";
    ASSERT_EQ(std::system((merge + " --transparent='#000000' hero_000.gif hero_001.gif > readme.gif").c_str()), 0);
    ASSERT_EQ(std::system((merge + " hero_000.gif hero_001.gif > plain.gif").c_str()), 0);
    const std::string alike = "; a hole and that colour look alike there: both are read as holes\n";

    // Black, made transparent in both frames, is in the first alone.
    const auto readme = test_support::run_spritegif_encode({"cel", "pal", "readme.cel", "readme.gif"}, dir.path());
    EXPECT_EQ(readme.exit_status, 0);
    EXPECT_EQ(readme.standard_error, "readme.gif image 0: its transparent colour #000000 is also palette colour 1" + alike);
    Picture black_lost = with_black;
    std::replace(black_lost.pixels.begin(), black_lost.pixels.end(), std::uint8_t{1}, std::uint8_t{0});
    EXPECT_TRUE(test_support::read_file(dir / "readme.cel") == spritegif::cel_file({black_lost, without_black}));

    // Black in the first frame, the grey in the second; gifsicle may give the second frame's
    // transparent index either colour.
    const auto plain = test_support::run_spritegif_encode({"cel", "pal", "plain.cel", "plain.gif"}, dir.path());
    EXPECT_EQ(plain.exit_status, 0);
    const std::regex two_lines{"plain.gif image 0: its transparent colour #000000 is also palette colour 1" + alike +
                               "plain.gif image 1: its transparent colour #(000000 is also palette colour 1|282828 is also palette colour 2)" + alike};
    EXPECT_TRUE(std::regex_match(plain.standard_error, two_lines)) << plain.standard_error;
    EXPECT_TRUE(std::filesystem::exists(dir / "plain.cel"));

    const ScratchDirectory animated;
    test_support::write_file(animated / "pal", black_one_palette());
    test_support::write_file(animated / "hero.cel", sprite);
    ASSERT_EQ(test_support::run_spritegif({"-a", "cel", "pal", "hero.cel"}, animated.path(), test_support::Converter::none).exit_status, 0);
    const auto from_a = test_support::run_spritegif_encode({"cel", "pal", "again.cel", "hero.gif"}, animated.path());
    EXPECT_EQ(from_a.exit_status, 0);
    EXPECT_EQ(from_a.standard_error, "");
    EXPECT_TRUE(test_support::read_file(animated / "again.cel") == sprite);
}

TEST(EncodeSamples, TheBundledSamplesComeBackByteForByte) {
    if (!test_support::netpbm_available()) GTEST_SKIP() << "ppmtogif or giftopnm is not on PATH";
    const ScratchDirectory dir;
    ASSERT_EQ(std::system(("'" MAKE_SAMPLES_BINARY "' '" + dir.path().string() + "'").c_str()), 0);
    struct Sample {
        std::string type;
        std::string file;
        std::vector<std::string> images;
    };
    const Sample samples[] = {
        {"cel", "bounce.cel", {"bounce_000.gif", "bounce_001.gif", "bounce_002.gif", "bounce_003.gif", "bounce_004.gif", "bounce_005.gif"}},
        {"cow", "gems.cow", {"gems_000_000.gif", "gems_000_001.gif", "gems_000_002.gif", "gems_000_003.gif", "-g", "gems_001_000.gif",
                             "gems_001_001.gif", "gems_001_002.gif", "gems_001_003.gif", "gems_001_004.gif", "gems_001_005.gif"}},
        {"cl2", "flames.cl2", {"flames_000_000.gif", "flames_000_001.gif", "flames_000_002.gif", "flames_000_003.gif",
                               "flames_000_004.gif", "-g", "flames_001_000.gif", "flames_001_001.gif", "flames_001_002.gif",
                               "flames_001_003.gif"}},
    };
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.file);
        const auto converted = test_support::run_spritegif({sample.type, "sample.pal", sample.file}, dir.path(),
                                                           test_support::Converter::real);
        ASSERT_EQ(converted.exit_status, 0) << converted.standard_error;
        std::vector<std::string> arguments{sample.type, "sample.pal", "again"};
        arguments.insert(arguments.end(), sample.images.begin(), sample.images.end());
        const auto encoded = test_support::run_spritegif_encode(arguments, dir.path());
        ASSERT_EQ(encoded.exit_status, 0) << encoded.standard_error;
        EXPECT_TRUE(test_support::read_file(dir / "again") == test_support::read_file(dir / sample.file));
    }
}

}  // namespace

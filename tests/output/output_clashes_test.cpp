#include "output/output_clashes.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using spritegif::Layout;
using spritegif::OutputMode;
using spritegif::OutputPlace;
using spritegif::OutputShape;
using spritegif::OutputShapes;

OutputPlace in_one_folder(const std::string& stem) { return OutputPlace{std::nullopt, "out", stem}; }

// Cel files of the given frame counts: their directories bound what they write, and their
// frames decode up to the count given as decoded.
struct CelFile {
    std::string stem;
    std::int32_t frame_count;
    std::int32_t decoded;
};

// Cel files whose directories alone show that they cannot clash are never decoded; where the
// directories could clash, the decoded frames decide, exactly as strict as decoding all.
TEST(FirstOutputClash, DecodesOnlyWhereTheDirectoriesCouldClash) {
    struct Case {
        const char* name;
        OutputMode mode;
        std::vector<CelFile> files;
        std::optional<std::pair<std::size_t, std::size_t>> clash;
        bool decoded;
    };
    const Case cases[] = {
        {"one frame beside six of the next stem", OutputMode::frame_files, {{"bounce", 1, 1}, {"bounce_001", 6, 6}},
         std::nullopt, false},
        {"three frames beside one of the second frame's stem", OutputMode::frame_files,
         {{"hero", 3, 3}, {"hero_001", 1, 1}}, std::pair{0u, 1u}, true},
        {"the frame that clashes fails first", OutputMode::frame_files, {{"hero", 3, 1}, {"hero_001", 1, 1}},
         std::nullopt, true},
        {"three frames beside one, animated", OutputMode::animations, {{"hero", 3, 3}, {"hero_001", 1, 1}},
         std::nullopt, false},
        {"a frame beside the merge output of six", OutputMode::frame_files, {{"bounce", 6, 6}, {"bounce_001", 6, 6}},
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OutputPlace> places;
        for (const CelFile& file : c.files) places.push_back(in_one_folder(file.stem));
        bool decoded = false;
        const OutputShapes shapes{
            [&](std::size_t k) {
                decoded = true;
                const CelFile& file = c.files[k];
                return OutputShape{Layout::cel, file.frame_count, {{file.decoded, file.decoded == file.frame_count}}};
            },
            [&](std::size_t k) -> std::optional<OutputShape> {
                const CelFile& file = c.files[k];
                return OutputShape{Layout::cel, file.frame_count, {{file.frame_count, true}}};
            }};
        EXPECT_EQ(spritegif::first_output_clash(places, shapes, c.mode), c.clash);
        EXPECT_EQ(decoded, c.decoded);
    }
}

}  // namespace

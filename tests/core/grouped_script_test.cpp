// For both grouped layouts the script is opened before the first group, so a script that cannot
// be opened, or a name that cannot stand in its lines, ends the run before any frame is decoded.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using test_support::Bytes;
using Names = std::vector<std::string>;

TEST(GroupedFile, ScriptFailuresComeBeforeAnyFrame) {
    const spritegif::Picture gem = spritegif::gem_picture();
    const struct {
        const char* type;
        Bytes sprite;
    } layouts[] = {
        {"cow", spritegif::cow_file({{gem, gem}})},
        {"cl2", spritegif::cl2_file({{gem, gem}})},
    };
    const struct {
        const char* name;
        std::string stem;
        const char* message;
    } cases[] = {
        {"script name taken by a directory", "hero", "can't open batch\n"},
#ifdef _WIN32
        // Quotes and tabs are no file name characters here; names outside ASCII are refused.
        {"e acute in the name", "h\xC3\xA9ros", "can't quote name for batch\n"},
#else
        {"double quote in the name", "say\"hi", "can't quote name for batch\n"},
        {"tab in the name", "tab\there", "can't quote name for batch\n"},
#endif
    };
    for (const auto& layout : layouts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string{layout.type} + ": " + c.name);
            const test_support::SpriteFolder folder;
            std::filesystem::create_directory(folder.dir / "hero.bat");
            const std::string image = c.stem + "." + layout.type;

            const auto result = folder.convert(layout.type, image, layout.sprite);

            EXPECT_EQ(result.exit_status, 1);
            EXPECT_EQ(result.standard_error, c.message);
            Names expected{image, "pal"};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(folder.dir.files(), expected);
            EXPECT_TRUE(std::filesystem::is_directory(folder.dir / "hero.bat"));
        }
    }
}

}  // namespace

// The sheet's atlas: what it says of every frame and tag, the frames that reading it cuts back
// out of the sheet, and the line each broken atlas gets.

#include "formats/atlas.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "drawn_picture.hpp"

namespace {

using nlohmann::json;
using spritegif::AtlasProblem;
using spritegif::Layout;
using spritegif::Picture;
using spritegif::SheetLayout;
using spritegif::SheetOptions;
using Groups = std::vector<std::vector<Picture>>;

// Makes sheets out of small drawn pictures, writes their atlas, and checks the text, the frames
// cut back out and the error lines against expected values. Reading takes two steps that can each
// fail: read_atlas judges the text alone, then cut_frames applies the result to the pixels, size
// and layout of a sheet. The helper written keeps plan, pixels and text of one set of groups
// together, because the rectangles of an atlas only fit the sheet they were planned for. Apart
// from two literal texts, faulty and foreign atlases are made by parsing a written one, editing
// the JSON and dumping it again.
Picture drawn(const std::vector<std::string_view>& rows) {
    return spritegif::draw(rows, "");
}

// Two frames (the second trimmed to one place), a group of no frames, one frame: a 4x4 sheet.
Groups hero_groups() {
    return {{drawn({"AA", "AA"}), drawn({"..", ".B"})}, {}, {drawn({"CCC"})}};
}

// Names belong to groups by position, so the empty group needs one as well: hero_001 ends up in no
// tag, but without it hero_002 would not be the third.
const std::vector<std::string> hero_names{"hero_000", "hero_001", "hero_002"};

struct Written {
    SheetLayout layout;
    std::vector<std::uint8_t> sheet;
    std::string atlas;
};

Written written(const Groups& groups, Layout layout, const SheetOptions& options,
                std::int32_t delay = spritegif::default_delay) {
    Written w;
    // The result is dereferenced unchecked, so the groups passed in must be ones that plan_sheet
    // can lay out.
    w.layout = *spritegif::plan_sheet(groups, options);
    w.sheet = spritegif::draw_sheet(w.layout, groups);
    std::vector<std::string> names;
    // These names are not padded as in hero_names; the error lines expected further down quote
    // them as hero_0 and hero_2.
    for (std::size_t g = 0; g < groups.size(); ++g) names.push_back("hero_" + std::to_string(g));
    w.atlas = spritegif::write_atlas(w.layout, spritegif::AtlasSource{layout, "hero.png", names, delay});
    return w;
}

bool same_frames(const Groups& a, const Groups& b) {
    // Equal counts are settled before any indexing, here for the groups and below for the frames,
    // so b is not read past its end. An empty group counts as a group, so losing one is a
    // difference.
    if (a.size() != b.size()) return false;
    for (std::size_t g = 0; g < a.size(); ++g) {
        if (a[g].size() != b[g].size()) return false;
        // The sizes are compared along with the pixels because a 2x3 and a 3x2 picture can hold
        // the same run of pixels.
        for (std::size_t f = 0; f < a[g].size(); ++f)
            if (a[g][f].width != b[g][f].width || a[g][f].height != b[g][f].height || a[g][f].pixels != b[g][f].pixels)
                return false;
    }
    return true;
}

TEST(WriteAtlas, DescribesEveryFrameTagAndGroup) {
    const Groups groups = hero_groups();
    // One pixel of space, trimmed. The 2x2 frame stands at 0,0, the second shrinks to its one
    // drawn pixel and goes to x = 2 + 1 = 3, and the next group starts a row at y = 2 + 1 = 3.
    // That makes the sheet 4 wide and 4 high.
    const SheetLayout layout = *spritegif::plan_sheet(groups, SheetOptions{1, true});
    const std::string text =
        spritegif::write_atlas(layout, spritegif::AtlasSource{Layout::cow, "hero.png", hero_names, 7});
    // The delay of 7 hundredths of a second comes out as a duration of 70 milliseconds. Tags count
    // frames through the whole sheet, so the last group is 2 to 2. A group of no frames has no
    // such range, and only the groups list under spritegif records it.
    json expected = json::parse(R"({
      "frames": [
        {"filename": "0", "frame": {"x": 0, "y": 0, "w": 2, "h": 2}, "rotated": false, "trimmed": false,
         "spriteSourceSize": {"x": 0, "y": 0, "w": 2, "h": 2}, "sourceSize": {"w": 2, "h": 2}, "duration": 70},
        {"filename": "1", "frame": {"x": 3, "y": 0, "w": 1, "h": 1}, "rotated": false, "trimmed": true,
         "spriteSourceSize": {"x": 1, "y": 1, "w": 1, "h": 1}, "sourceSize": {"w": 2, "h": 2}, "duration": 70},
        {"filename": "2", "frame": {"x": 0, "y": 3, "w": 3, "h": 1}, "rotated": false, "trimmed": false,
         "spriteSourceSize": {"x": 0, "y": 0, "w": 3, "h": 1}, "sourceSize": {"w": 3, "h": 1}, "duration": 70}
      ],
      "meta": {
        "app": "spritegif", "version": "", "image": "hero.png", "format": "I8",
        "size": {"w": 4, "h": 4}, "scale": "1",
        "frameTags": [
          {"name": "hero_000", "from": 0, "to": 1, "direction": "forward"},
          {"name": "hero_002", "from": 2, "to": 2, "direction": "forward"}
        ],
        "spritegif": {"layout": "cow", "groups": [{"tag": "hero_000"}, {"frames": 0}, {"tag": "hero_002"}]}
      },
      "animations": {"hero_000": ["0", "1"], "hero_002": ["2"]}
    })");
    // A raw string cannot take in the macro, so the version is left empty above and filled in
    // here.
    expected["meta"]["version"] = SPRITEGIF_VERSION;
    EXPECT_EQ(json::parse(text), expected);
    EXPECT_EQ(text.back(), '\n');
    // The parsed comparison cannot see the order of keys or the indentation, since json sorts its
    // keys by default; this looks at the text itself. Searching backwards from 0 only tries
    // position 0, so it asks whether the text starts this way.
    EXPECT_EQ(text.rfind("{\n  \"frames\": [\n    {\n      \"filename\": \"0\",", 0), 0u) << text;
}

TEST(WriteAtlas, ANameThatIsNoUtf8IsStillWritten) {
    const Groups groups{{drawn({"A"})}};
    const SheetLayout layout = *spritegif::plan_sheet(groups, SheetOptions{});
    const std::string text =
        spritegif::write_atlas(layout, spritegif::AtlasSource{Layout::cel, "h\xE9ro.png", {"h\xE9ro"}, 20});
    const json atlas = json::parse(text);
    // 0xE9 followed by r is no UTF-8 sequence, so the byte is replaced by U+FFFD, which is EF BF
    // BD in UTF-8. By default the json library throws when it dumps such a byte, so the writer
    // must not leave it to that.
    EXPECT_EQ(atlas["meta"]["image"], "h\xEF\xBF\xBDro.png");
    EXPECT_EQ(atlas["meta"]["frameTags"][0]["name"], "h\xEF\xBF\xBDro");
}

// A sheet written and read back gives the groups it was made of, for each layout, whole and
// trimmed; a pixel changed in the sheet comes back changed in its frame.
TEST(ReadAtlas, GivesBackTheGroupsOfTheSheet) {
    Groups grouped = hero_groups();
    grouped.push_back({});
    // Covers a frame with empty margins on all sides and one with nothing drawn, which must still
    // come back 3x3 after trimming. This group has to stay last and hold frames: the edit below
    // takes the last frame of the last group.
    grouped.push_back({drawn({"....", ".DD.", "...."}), drawn({"...", "...", "..."}), spritegif::gem_picture()});
    // A single group, because cutting for a cel gives all frames back as one list.
    const Groups cel{{drawn({".E.", "EEE"}), drawn({"....", "..F."}), drawn({"G"})}};
    struct Case {
        const char* name;
        Layout layout;
        // Refers to cel or grouped above, so both must outlive the table, and a case that edits
        // frames works on a copy.
        const Groups& groups;
    };
    const Case cases[] = {
        {"cel", Layout::cel, cel},
        {"cow", Layout::cow, grouped},
        {"cl2", Layout::cl2, grouped},
    };
    for (const Case& c : cases) {
        for (const bool trim : {false, true}) {
            SCOPED_TRACE(std::string{c.name} + (trim ? ", trimmed" : ""));
            Written w = written(c.groups, c.layout, SheetOptions{1, trim});
            const spritegif::AtlasReading reading = spritegif::read_atlas(w.atlas);
            ASSERT_FALSE(reading.error) << spritegif::atlas_error_text(*reading.error);
            EXPECT_EQ(reading.atlas.image, "hero.png");
            // The atlas must carry the plan unchanged, both where each frame lies on the sheet and
            // where it sat in its picture before trimming.
            EXPECT_EQ(reading.atlas.frames, w.layout.cells);
            const spritegif::CutFrames cut =
                spritegif::cut_frames(reading.atlas, c.layout, w.sheet, w.layout.width, w.layout.height);
            ASSERT_FALSE(cut.error) << spritegif::atlas_error_text(*cut.error);
            EXPECT_TRUE(same_frames(cut.groups, c.groups));

            // The frame drawn last, edited in place.
            const spritegif::SheetCell& last = w.layout.cells.back();
            // The same pixel is addressed twice: here by the cell's place on the sheet, below by
            // its offset inside the untrimmed picture. A cut that ignored the trim offset would
            // put the Z in the wrong place.
            w.sheet[static_cast<std::size_t>(last.frame.y * w.layout.width + last.frame.x)] = 'Z';
            Groups edited = c.groups;
            Picture& frame = edited.back().back();
            frame.pixels[static_cast<std::size_t>(last.source.y * frame.width + last.source.x)] = 'Z';
            // The earlier reading is used again, since only pixels changed and the atlas holds
            // none.
            const spritegif::CutFrames cut_edited =
                spritegif::cut_frames(reading.atlas, c.layout, w.sheet, w.layout.width, w.layout.height);
            EXPECT_TRUE(same_frames(cut_edited.groups, edited));
        }
    }
}

// An atlas without our own group list (another tool's) gives one group per tag.
TEST(ReadAtlas, WithoutAGroupListEachTagIsAGroup) {
    const Written w = written(hero_groups(), Layout::cow, SheetOptions{});
    json atlas = json::parse(w.atlas);
    atlas["meta"].erase("spritegif");
    const spritegif::AtlasReading reading = spritegif::read_atlas(atlas.dump());
    ASSERT_FALSE(reading.error) << spritegif::atlas_error_text(*reading.error);
    const spritegif::CutFrames cut = spritegif::cut_frames(reading.atlas, Layout::cow, w.sheet, w.layout.width,
                                                           w.layout.height);
    ASSERT_FALSE(cut.error);
    const Groups groups = hero_groups();
    // The empty group had no tag, so it is lost without the list and two groups come back. The
    // extra parentheses keep the macro from splitting its argument at the commas in the braces.
    EXPECT_TRUE(same_frames(cut.groups, (Groups{groups[0], groups[2]})));
}

TEST(ReadAtlas, SaysWhatIsWrong) {
    using Edit = std::function<void(json&)>;
    struct Case {
        const char* name;
        std::string text;  // the atlas as written when empty, then edited
        Edit edit;
        Layout layout;
        AtlasProblem problem;
        // The index of the frame at fault, or -1 when the error belongs to no single frame.
        std::int64_t frame;
        const char* line;
    };
    // Fills the edit of the cases that bring their own text; it is not called for them, as only
    // the written atlas is edited.
    const auto none = [](json&) {};
    // Several values lie just past a limit: 2048x513 is one row more than the 1048576 pixels of
    // 2048x512, a tag ending at 3 passes the last index 2, and a trim at x 2 of width 1 ends at 3
    // in a frame 2 wide. The unfinished JSON has 12 bytes, so its error is at byte 13, counted
    // from 1.
    const Case cases[] = {
        {"not JSON", R"({"frames": [)", none, Layout::cow, AtlasProblem::not_json, -1,
         "not JSON: syntax error at byte 13"},
        {"not an object", "[1, 2]", none, Layout::cow, AtlasProblem::wrong_type, -1, "not an object"},
        {"no frames", "", [](json& a) { a.erase("frames"); }, Layout::cow, AtlasProblem::missing_field, -1,
         "frames: missing"},
        {"frames as a hash", "", [](json& a) { a["frames"] = json::object(); }, Layout::cow,
         AtlasProblem::wrong_type, -1, "frames: not an array"},
        {"frames empty", "", [](json& a) { a["frames"] = json::array(); }, Layout::cel, AtlasProblem::bad_value, -1,
         "frames: empty"},
        {"a frame not an object", "", [](json& a) { a["frames"][2] = 2; }, Layout::cow, AtlasProblem::wrong_type, 2,
         "frames[2]: not an object"},
        {"a width as text", "", [](json& a) { a["frames"][1]["frame"]["w"] = "1"; }, Layout::cow,
         AtlasProblem::wrong_type, 1, "frames[1].frame.w: not an integer"},
        {"a fraction", "", [](json& a) { a["frames"][2]["frame"]["y"] = 1.5; }, Layout::cow, AtlasProblem::wrong_type,
         2, "frames[2].frame.y: not an integer"},
        {"a negative place", "", [](json& a) { a["frames"][0]["frame"]["x"] = -1; }, Layout::cow,
         AtlasProblem::bad_value, 0, "frames[0].frame.x: negative"},
        {"no rows", "", [](json& a) { a["frames"][0]["frame"]["h"] = 0; }, Layout::cow, AtlasProblem::bad_value, 0,
         "frames[0].frame.h: less than 1"},
        {"past 64 bits", "", [](json& a) { a["frames"][0]["frame"]["w"] = 18446744073709551615u; }, Layout::cow,
         AtlasProblem::bad_value, 0, "frames[0].frame.w: too large"},
        {"a rotated frame", "", [](json& a) { a["frames"][0]["rotated"] = true; }, Layout::cow,
         AtlasProblem::bad_value, 0, "frames[0].rotated: a rotated frame is not read"},
        {"trimmed as text", "", [](json& a) { a["frames"][1]["trimmed"] = "yes"; }, Layout::cow,
         AtlasProblem::wrong_type, 1, "frames[1].trimmed: not true or false"},
        {"trimmed without a source size", "", [](json& a) { a["frames"][1].erase("sourceSize"); }, Layout::cow,
         AtlasProblem::missing_field, 1, "frames[1].sourceSize: missing"},
        {"a trim of another size", "", [](json& a) { a["frames"][1]["spriteSourceSize"]["w"] = 2; }, Layout::cow,
         AtlasProblem::trim_outside_frame, 1, "frames[1].spriteSourceSize: 2x1 is not the size of frame, 1x1"},
        {"a trim outside its frame", "", [](json& a) { a["frames"][1]["spriteSourceSize"]["x"] = 2; }, Layout::cow,
         AtlasProblem::trim_outside_frame, 1, "frames[1].spriteSourceSize: 2,1 1x1 leaves the 2x2 of sourceSize"},
        {"a frame larger than a sprite frame", "",
         [](json& a) { a["frames"][0]["frame"] = {{"x", 0}, {"y", 0}, {"w", 2048}, {"h", 513}}; }, Layout::cow,
         AtlasProblem::frame_too_big, 0,
         "frames[0]: a frame of 2048x513 is larger than a sprite frame may be (1048576 pixels)"},
        {"a rectangle outside the sheet", "", [](json& a) { a["frames"][2]["frame"]["y"] = 4; }, Layout::cel,
         AtlasProblem::outside_sheet, 2, "frames[2].frame: rectangle 0,4 3x1 outside the 4x4 sheet"},
        {"no meta", "", [](json& a) { a.erase("meta"); }, Layout::cow, AtlasProblem::missing_field, -1,
         "meta: missing"},
        {"no image", "", [](json& a) { a["meta"].erase("image"); }, Layout::cow, AtlasProblem::missing_field, -1,
         "meta.image: missing"},
        {"a tag's name a number", "", [](json& a) { a["meta"]["frameTags"][0]["name"] = 5; }, Layout::cow,
         AtlasProblem::wrong_type, -1, "meta.frameTags[0].name: not a string"},
        {"a tag past the frames", "", [](json& a) { a["meta"]["frameTags"][1]["to"] = 3; }, Layout::cow,
         AtlasProblem::tag_outside_frames, -1, "meta.frameTags[1]: from 2 to 3 is no range of the 3 frames"},
        {"a tag backwards", "", [](json& a) { a["meta"]["frameTags"][0]["from"] = 2; }, Layout::cow,
         AtlasProblem::tag_outside_frames, -1, "meta.frameTags[0]: from 2 to 1 is no range of the 3 frames"},
        {"a group naming another tag", "", [](json& a) { a["meta"]["spritegif"]["groups"][0]["tag"] = "other"; },
         Layout::cow, AtlasProblem::groups_disagree, -1,
         "meta.spritegif.groups[0]: tag \"other\" where meta.frameTags has \"hero_0\""},
        {"a group past the tags", "",
         [](json& a) { a["meta"]["spritegif"]["groups"].push_back({{"tag", "hero_2"}}); }, Layout::cow,
         AtlasProblem::groups_disagree, -1, "meta.spritegif.groups[3]: tag \"hero_2\" is past the last of meta.frameTags"},
        {"groups leaving out a tag", "", [](json& a) { a["meta"]["spritegif"]["groups"].erase(2); }, Layout::cow,
         AtlasProblem::groups_disagree, -1, "meta.spritegif.groups: names 1 of the 2 tags of meta.frameTags"},
        {"a group of some frames", "", [](json& a) { a["meta"]["spritegif"]["groups"][1]["frames"] = 2; },
         Layout::cow, AtlasProblem::bad_value, -1, "meta.spritegif.groups[1].frames: not 0"},
        {"a frame in no tag", "",
         [](json& a) {
             a["meta"]["frameTags"].erase(1);
             // The group list has to go too, or it would still name the erased tag and the atlas
             // would fail for groups that disagree, not for the untagged frame.
             a["meta"].erase("spritegif");
         },
         Layout::cl2, AtlasProblem::untagged_frame, 2, "frames[2]: in no tag of meta.frameTags"},
    };
    // Trimming is needed here, because the cases about trims edit frames[1], the one frame that is
    // cut down.
    const Written w = written(hero_groups(), Layout::cow, SheetOptions{1, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        if (text.empty()) {
            // Parsed afresh for each case, so that the edits do not add up.
            json atlas = json::parse(w.atlas);
            c.edit(atlas);
            text = atlas.dump();
        }
        const spritegif::AtlasReading reading = spritegif::read_atlas(text);
        std::optional<spritegif::AtlasError> error = reading.error;
        // Some faults show only at the second step: read_atlas is told neither the sheet's size
        // nor the layout, so a rectangle outside the sheet or an untagged frame for cl2 gets past
        // it.
        if (!error) {
            error = spritegif::cut_frames(reading.atlas, c.layout, w.sheet, w.layout.width, w.layout.height).error;
        }
        // Guards the dereferences below; a case without an error ends the whole test here, and the
        // cases after it do not run.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->problem, c.problem);
        EXPECT_EQ(error->frame, c.frame);
        EXPECT_EQ(spritegif::atlas_error_text(*error), c.line);
    }
}

// A cel file takes every frame in order, so frames in no tag are no fault of its atlas.
TEST(ReadAtlas, ACelFileNeedsNoTags) {
    const Written w = written(hero_groups(), Layout::cow, SheetOptions{1, true});
    json atlas = json::parse(w.atlas);
    atlas["meta"].erase("frameTags");
    // Left in place, the list would name tags that frameTags no longer has.
    atlas["meta"].erase("spritegif");
    const spritegif::AtlasReading reading = spritegif::read_atlas(atlas.dump());
    ASSERT_FALSE(reading.error);
    const spritegif::CutFrames cut = spritegif::cut_frames(reading.atlas, Layout::cel, w.sheet, w.layout.width,
                                                           w.layout.height);
    ASSERT_FALSE(cut.error);
    const Groups groups = hero_groups();
    // The groups run together in sheet order, 0, 1, 2, and the trimmed second frame comes back in
    // its full 2x2.
    EXPECT_TRUE(same_frames(cut.groups, (Groups{{groups[0][0], groups[0][1], groups[2][0]}})));
}

}  // namespace

// The read-back check in memory: what it finds in files written from pictures, and in the same
// files where what was meant is not what was written.

#include "core/read_back.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/sprite_writer.hpp"
#include "drawn_picture.hpp"

namespace {

using spritegif::Layout;
using spritegif::Picture;
using spritegif::ReadBackFinding;
using spritegif::WrittenFile;

// ring and dots have the same size and are opposite at all sixteen places, so taking one for the
// other changes no size but every index.
const Picture ring = spritegif::draw({".##.", "#..#", "#..#", ".##."});
const Picture dots = spritegif::draw({"#..#", ".##.", ".##.", "#..#"});
const Picture diamond = spritegif::draw({"..##..", ".####.", "######", ".####.", "..##.."});
// Forty places at width 4, which is below 5, the smallest width that the CL2 inference tries. The
// parentheses matter: they ask for ten equal rows.
const Picture solid_4_by_10 = spritegif::draw(std::vector<std::string_view>(10, "####"));
// Seven places leave the CL2 inference no width at all: 7 is their one divisor from 5 up, and a
// width needs at least 6 places more than itself.
const Picture solid_row = spritegif::draw({"#######"});

// A failure of the walk as a line of its values.
std::string failing(spritegif::DecodeError error, std::int32_t group, std::int32_t frame) {
    // The expected lines and described() both build their text here, so the error's number has to
    // agree but is nowhere written out.
    return "fails with error " + std::to_string(static_cast<int>(error)) + " in group " + std::to_string(group) + " frame " +
           std::to_string(frame);
}

// One finding as a line of its values.
std::string described(const ReadBackFinding& finding) {
    using What = ReadBackFinding::What;
    std::string line = "group " + std::to_string(finding.group);
    // Findings about a whole group or file carry no frame, and their lines then name the group
    // alone.
    if (finding.frame) line += " frame " + std::to_string(*finding.frame);
    switch (finding.what) {
    case What::group_past_the_last: return line + ": a group past the last";
    case What::frame_count: return line + ": " + std::to_string(finding.read) + " frames, not " + std::to_string(finding.meant);
    case What::group_count: return line + ": " + std::to_string(finding.read) + " groups, not " + std::to_string(finding.meant);
    case What::size: return line + ": " + std::to_string(finding.width) + " x " + std::to_string(finding.height);
    case What::index:
        return line + ": index " + std::to_string(finding.read) + " at " + std::to_string(finding.x) + "," +
               std::to_string(finding.y) + ", not " + std::to_string(finding.meant);
    case What::walk_failed:
        // A failed walk should bring its failure along. If it is absent, this text matches no
        // expected line, and the test fails without reading an empty value.
        if (!finding.failure) return line + ": fails for no reason";
        return line + ": " + failing(finding.failure->error, finding.failure->group, finding.failure->frame);
    }
    return line;
}

TEST(ReadBack, FindsWhatWouldComeBackOtherwise) {
    struct Case {
        const char* name;
        Layout layout;
        std::vector<std::vector<Picture>> groups;
        std::function<void(WrittenFile&)> meant_otherwise;  // what was meant, changed after writing
        std::vector<std::string> findings;
    };
    const auto unchanged = [](WrittenFile&) {};
    // Most changes touch only the record of what was meant, after the bytes are written, so "read"
    // is the file and "meant" the altered record. The two cl2 rows with findings need no change:
    // the format leaves the width to be inferred, and the 4 x 10 picture comes back as 5 x 8, the
    // same forty places.
    const Case cases[] = {
        {"a cel file as written", Layout::cel, {{ring, dots}}, unchanged, {}},
        {"a cow file as written", Layout::cow, {{ring, diamond}, {dots}}, unchanged, {}},
        {"a cl2 file as written", Layout::cl2, {{diamond, diamond}, {diamond}}, unchanged, {}},
        {"a frame meant as another of its size", Layout::cow, {{ring, dots}},
         [](WrittenFile& file) {
             spritegif::EncodedFrame& second = file.groups[0].frames[1];
             // Frame 1 now points at the runs of frame 0, so ring is meant where the file holds
             // dots. All sixteen places differ, yet one finding is expected for the frame.
             second.runs_offset = file.groups[0].frames[0].runs_offset;
             second.runs_size = file.groups[0].frames[0].runs_size;
         },
         {"group 0 frame 1: index 1 at 0,3, not 0"}},
        {"a cl2 frame whose width is no candidate", Layout::cl2, {{solid_4_by_10}}, unchanged, {"group 0 frame 0: 5 x 8"}},
        {"a frame more meant", Layout::cow, {{ring}},
         [](WrittenFile& file) { file.groups[0].frames.push_back(file.groups[0].frames[0]); },
         {"group 0: 1 frames, not 2"}},
        {"a group more meant", Layout::cow, {{ring}, {dots}}, [](WrittenFile& file) { file.groups.emplace_back(); },
         {"group 0: 2 groups, not 3"}},
        {"a group less meant", Layout::cow, {{ring}, {dots}}, [](WrittenFile& file) { file.groups.pop_back(); },
         {"group 1: a group past the last"}},
        {"a walk that fails", Layout::cl2, {{diamond}, {solid_row}}, unchanged,
         {"group 1 frame 0: " + failing(spritegif::DecodeError::no_widths, 1, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WrittenFile file = spritegif::write_sprite_file(c.layout, c.groups);
        // This has to come between writing and checking: made earlier, the change would have no
        // written file to differ from.
        c.meant_otherwise(file);
        std::vector<std::string> found;
        for (const ReadBackFinding& finding : spritegif::check_read_back(file.encoded())) found.push_back(described(finding));
        // Compares whole lists, so a surplus finding or another order fails as well, and an empty
        // list demands that nothing is found.
        EXPECT_EQ(found, c.findings);
    }
}

}  // namespace

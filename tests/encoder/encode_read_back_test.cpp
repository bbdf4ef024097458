// The encoder's read-back check in process, on files that the writer would never make: it walks
// them with spritegif's walk, and reports what the walk's checks refuse instead of ending.

#include "core/read_back.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "core/sprite_writer.hpp"
#include "encoder/read_back_lines.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::Bytes;
using spritegif::EncodedFile;
using spritegif::Picture;

const Picture ring = spritegif::draw({".##.", "#..#", "#..#", ".##."});
const Picture diamond = spritegif::draw({"..##..", ".####.", "######", ".####.", "..##.."});

// The groups as the encoder keeps them for the check: each frame's size, and where in the file
// its runs lie (the file's bytes are set where it is checked).
EncodedFile meant(spritegif::Layout layout, const std::vector<std::vector<Picture>>& groups,
                  const spritegif::RunOffsets& offsets) {
    EncodedFile file{layout, {}, {}};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        spritegif::EncodedGroup& group = file.groups.emplace_back();
        for (std::size_t k = 0; k < groups[g].size(); ++k) {
            const Picture& picture = groups[g][k];
            const Bytes runs = layout == spritegif::Layout::cl2 ? spritegif::encode_cl2_runs(picture)
                                                                : spritegif::encode_cel_runs(picture);
            group.frames.push_back(
                {picture.width, picture.height, offsets[g][k], runs.size(), spritegif::Cl2Plan::read_right});
        }
    }
    return file;
}

// The images' labels as spritegif-encode gives them: image0.pam, image1.pam, ... in each group.
std::vector<std::vector<std::string>> labels_of(const EncodedFile& file) {
    std::vector<std::vector<std::string>> labels;
    for (const spritegif::EncodedGroup& group : file.groups) {
        std::vector<std::string>& names = labels.emplace_back();
        for (std::size_t k = 0; k < group.frames.size(); ++k) names.push_back("image" + std::to_string(k) + ".pam");
    }
    return labels;
}

TEST(ReadBack, ReportsWhatTheWalkRefusesWithTheFrameOrGroup) {
    // A cl2 file of one group at 32 (its frame at 56) that ends before the file does, and behind
    // its end word, at 44, a directory whose count reaches past the end of the file.
    const Bytes runs = spritegif::encode_cl2_runs(diamond);
    Bytes bad_count(spritegif::grouped_file_header_size, spritegif::file_header_filler);
    const auto frame_end = static_cast<std::uint32_t>(24 + spritegif::frame_header_size + runs.size());
    for (const std::uint32_t word : {1u, 24u, frame_end, 1000u, 0u, 0u}) spritegif::append_u32(bad_count, word);
    bad_count.insert(bad_count.end(), spritegif::frame_header_size, spritegif::frame_header_filler);
    bad_count.insert(bad_count.end(), runs.begin(), runs.end());
    bad_count.insert(bad_count.end(), 16, 0);
    // A cel file whose one frame has no runs.
    Bytes no_runs;
    for (const std::uint32_t word : {1u, 12u, 12u}) spritegif::append_u32(no_runs, word);
    struct Case {
        const char* name;
        Bytes file;
        EncodedFile meant;
        std::string lines;
    };
    spritegif::RunOffsets written;
    const Bytes as_written = spritegif::cl2_file_of_runs({{runs, runs}, {runs}}, &written);
    const std::size_t bad_count_runs = spritegif::grouped_file_header_size + 24 + spritegif::frame_header_size;
    const Case cases[] = {
        {"as written", as_written, meant(spritegif::Layout::cl2, {{diamond, diamond}, {diamond}}, written), ""},
        {"a bad count", bad_count, meant(spritegif::Layout::cl2, {{diamond}, {diamond}}, {{bad_count_runs}, {0}}),
         "group 1 would not be read back: bad count\n"},
        {"a frame without runs", no_runs, meant(spritegif::Layout::cel, {{ring}}, {{12}}),
         "image0.pam: frame 0 would not be read back: no segs\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncodedFile file = c.meant;
        file.bytes = c.file;
        EXPECT_EQ(spritegif::read_back_lines(spritegif::check_read_back(file), file, labels_of(file)), c.lines);
    }
}

}  // namespace

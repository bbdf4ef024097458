// Packing frames into a sheet: rows, wrapping, padding and trimming, and every frame found
// again where its cell says.

#include "core/sheet.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drawn_picture.hpp"

namespace {

using spritegif::FrameRange;
using spritegif::Picture;
using spritegif::SheetCell;
using spritegif::SheetLayout;
using spritegif::SheetOptions;
using spritegif::SheetRect;
using Animations = std::vector<std::vector<Picture>>;
using Rows = std::vector<std::string_view>;

// '.' is index 0, any other character its own code.
Picture drawn(const Rows& rows) {
    return spritegif::draw(rows, "");
}

// An empty plan becomes an exception, which fails the calling test at once. A gtest ASSERT could
// not be used here, since it returns without a value and this function must return a layout.
SheetLayout planned(const Animations& animations, const SheetOptions& options) {
    const auto layout = spritegif::plan_sheet(animations, options);
    if (!layout) throw std::logic_error("sheet too tall");
    return *layout;
}

// Turns a sheet's flat, row-by-row indices into the text form the expectations are written in, the
// inverse of drawn. The width must be positive and divide the number of indices, since each pass
// reads a full row. No indices give no rows.
std::vector<std::string> as_rows(const std::vector<std::uint8_t>& indices, std::int32_t width) {
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < indices.size(); at += static_cast<std::size_t>(width)) {
        std::string row;
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x)
            row += indices[at + x] == 0 ? '.' : static_cast<char>(indices[at + x]);
        rows.push_back(row);
    }
    return rows;
}

// A frame of 2x2, one of 1x3, a group of no frames and one of 3x1.
Animations three_groups() {
    return {{drawn({"AA", "AA"}), drawn({"B", "B", "B"})}, {}, {drawn({"CCC"})}};
}

// With padding 1, the first group's frames stand at x 0 and 2 + 1 = 3, so the sheet is 4 wide. The
// row is as high as its tallest frame, 3, so the next group starts at y 3 + 1 = 4. Padding lies
// only between frames and rows, not around the sheet's edge.
TEST(PackSheet, EachAnimationStartsARowWithPaddingBetween) {
    struct Case {
        const char* name;
        std::int32_t padding;
        std::vector<std::string> sheet;
    };
    const Case cases[] = {
        {"padding 1", 1, {"AA.B", "AA.B", "...B", "....", "CCC."}},
        {"padding 0", 0, {"AAB", "AAB", "..B", "CCC"}},
        {"padding 2", 2, {"AA..B", "AA..B", "....B", ".....", ".....", "CCC.."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Animations animations = three_groups();
        const SheetLayout layout = planned(animations, SheetOptions{c.padding, false});
        EXPECT_EQ(as_rows(spritegif::draw_sheet(layout, animations), layout.width), c.sheet);
        // Each range is the first cell and the number of cells: the empty group starts at 2, where
        // the group after it also starts.
        EXPECT_EQ(layout.height, static_cast<std::int32_t>(c.sheet.size()));
        // The group of no frames keeps its place among the animations, taking no row.
        EXPECT_EQ(layout.animations, (std::vector<FrameRange>{{0, 2}, {2, 0}, {2, 1}}));
        for (const SheetCell& cell : layout.cells) EXPECT_FALSE(cell.trimmed);
    }
}

// The limit on a row's width is 8192, padding between frames included. 4095 + 1 + 4096 is exactly
// 8192 and stays in one row; 4096 + 1 + 4096 is 8193, so the second frame moves to y 1 + 1 = 2. A
// frame that is itself wider than the limit still gets a row, and the sheet grows to its width.
TEST(PackSheet, ARowWrapsBeforeGrowingPastTheLimit) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> widths;  // of frames 1 high, one animation
        std::int32_t padding;
        std::vector<std::pair<std::int32_t, std::int32_t>> places;
        std::int32_t sheet_width;
    };
    const Case cases[] = {
        {"fills the row to the limit", {4095, 4096}, 1, {{0, 0}, {4096, 0}}, 8192},
        {"one past the limit wraps", {4096, 4096}, 1, {{0, 0}, {0, 2}}, 4096},
        {"no padding, the limit exactly", {4096, 4096}, 0, {{0, 0}, {4096, 0}}, 8192},
        {"a frame of the limit after another", {1, 8192}, 1, {{0, 0}, {0, 2}}, 8192},
        {"a wider frame stands alone", {10, 9000, 10}, 1, {{0, 0}, {0, 2}, {0, 4}}, 9000},
        {"a wider frame first", {9000, 1}, 0, {{0, 0}, {0, 1}}, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Animations animations(1);
        // The pictures are all transparent, so trimming must stay off below for them to keep their
        // widths.
        for (const std::int32_t width : c.widths) animations[0].push_back(spritegif::transparent_picture(width, 1));
        const SheetLayout layout = planned(animations, SheetOptions{c.padding, false});
        ASSERT_EQ(layout.cells.size(), c.places.size());
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            EXPECT_EQ(layout.cells[i].frame, (SheetRect{c.places[i].first, c.places[i].second, c.widths[i], 1}))
                << "frame " << i;
        }
        EXPECT_EQ(layout.width, c.sheet_width);
    }
}

TEST(PackSheet, TrimCropsToTheDrawnBox) {
    const Animations animations{{
        drawn({"....",
               ".A..",
               "..B.",
               "...."}),
        drawn({"...",
               "..."}),
        drawn({"CC",
               "C."}),
    }};
    const SheetLayout layout = planned(animations, SheetOptions{1, true});
    // A cell lists its place in the sheet, whether it was trimmed, the box it was cut from in the
    // source frame, and the source's full width and height. The x places follow from the cropped
    // widths with padding 1: 0, then 2 + 1 = 3, then 3 + 1 + 1 = 5. The last frame is drawn to all
    // its edges, so its box is the whole frame and it does not count as trimmed.
    const std::vector<SheetCell> cells{
        {{0, 0, 2, 2}, true, {1, 1, 2, 2}, 4, 4},
        // An all-transparent frame keeps one place, its top left corner.
        {{3, 0, 1, 1}, true, {0, 0, 1, 1}, 3, 2},
        {{5, 0, 2, 2}, false, {0, 0, 2, 2}, 2, 2},
    };
    EXPECT_EQ(layout.cells, cells);
    EXPECT_EQ(as_rows(spritegif::draw_sheet(layout, animations), layout.width),
              (std::vector<std::string>{"A....CC", ".B...C."}));
}

// A sheet taller than a PNG can be is refused before anything is drawn. Untrimmed planning reads
// the frames' sizes alone, so these frames carry no indices.
TEST(PackSheet, RefusesASheetTallerThanAPng) {
    struct Case {
        const char* name;
        std::int32_t height;
        bool fits;
    };
    const Case cases[] = {
        {"two rows and a padding row make 2^31 - 1", (1 << 30) - 1, true},
        {"one row more", 1 << 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two groups of one frame each, so that the frames are stacked in separate rows and their
        // heights add up.
        const Animations animations{{Picture{1, c.height, {}}}, {Picture{1, c.height, {}}}};
        const auto layout = spritegif::plan_sheet(animations, SheetOptions{});
        ASSERT_EQ(layout.has_value(), c.fits);
        // Besides guarding the empty layout, this keeps the sum below from overflowing: twice 2^30
        // does not fit in 32 signed bits.
        if (c.fits) {
            EXPECT_EQ(layout->height, 2 * c.height + 1);
        }
    }
}

// Frames of several sizes, some with transparent borders, one all transparent, in groups.
Animations mixed_groups() {
    // Group 1 is left empty on purpose, so that ranges and cell order are tried with a gap.
    Animations groups(4);
    // The same picture five times: each copy must still get a place of its own, as the overlap
    // check demands.
    for (int i = 0; i < 5; ++i) groups[0].push_back(spritegif::gem_picture());
    for (int w = 1; w < 40; w += 3) {
        Picture frame = spritegif::transparent_picture(w, 41 - w);
        // One pixel on every odd row, its column moving with y. Row 0 stays transparent, so
        // trimming always has something to cut. As y is at most 40 - w, the index y + w lies
        // between 2 and 40 and is never the transparent 0.
        for (std::int32_t y = 1; y < frame.height; y += 2)
            frame.pixels[static_cast<std::size_t>(y * w + (y * 7) % w)] = static_cast<std::uint8_t>(y + w);
        groups[2].push_back(frame);
    }
    groups[3].push_back(spritegif::transparent_picture(6, 4));
    groups[3].push_back(drawn({"Q"}));
    return groups;
}

// Cutting every cell out of the sheet and putting it back at its source place gives the frame;
// no two cells share a place, and every place of no cell is index 0.
TEST(PackSheet, EveryCellGivesItsFrameBack) {
    for (const bool trim : {false, true}) {
        for (const std::int32_t padding : {0, 1, 3}) {
            SCOPED_TRACE(std::string{trim ? "trimmed" : "whole"} + ", padding " + std::to_string(padding));
            const Animations groups = mixed_groups();
            const SheetLayout layout = planned(groups, SheetOptions{padding, trim});
            const std::vector<std::uint8_t> sheet = spritegif::draw_sheet(layout, groups);
            ASSERT_EQ(sheet.size(), static_cast<std::size_t>(layout.width * layout.height));
            // The frame that claimed each place of the sheet, -1 while none has.
            std::vector<int> owners(sheet.size(), -1);
            std::size_t next = 0;
            for (const auto& group : groups) {
                for (const Picture& frame : group) {
                    // Cells lie in one flat list in the order of the groups and their frames, so a
                    // running count finds them; an empty group adds nothing to it.
                    const std::size_t index = next++;
                    const SheetCell& cell = layout.cells[index];
                    // These two stop the test on failure, because the loops below index the sheet
                    // and owners by the cell's place.
                    ASSERT_LE(cell.frame.x + cell.frame.w, layout.width);
                    ASSERT_LE(cell.frame.y + cell.frame.h, layout.height);
                    EXPECT_EQ(cell.source_width, frame.width);
                    EXPECT_EQ(cell.source_height, frame.height);
                    // Starts all 0, so the comparison below also proves that whatever trimming cut
                    // away was transparent.
                    Picture back = spritegif::transparent_picture(cell.source_width, cell.source_height);
                    for (std::int32_t y = 0; y < cell.frame.h; ++y) {
                        for (std::int32_t x = 0; x < cell.frame.w; ++x) {
                            const auto at = static_cast<std::size_t>((cell.frame.y + y) * layout.width + cell.frame.x + x);
                            EXPECT_EQ(owners[at], -1) << "frames " << owners[at] << " and " << index << " overlap";
                            owners[at] = static_cast<int>(index);
                            back.pixels[static_cast<std::size_t>((cell.source.y + y) * back.width + cell.source.x + x)] =
                                sheet[at];
                        }
                    }
                    EXPECT_EQ(back.pixels, frame.pixels) << "frame " << index;
                }
            }
            // What no cell claimed is padding, the space under shorter frames and the rest of
            // shorter rows.
            for (std::size_t at = 0; at < sheet.size(); ++at) {
                if (owners[at] == -1) {
                    ASSERT_EQ(sheet[at], 0) << "place " << at;
                }
            }
        }
    }
}

}  // namespace

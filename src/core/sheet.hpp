#pragma once

// A sprite sheet: every frame of an image packed into one raster of palette indices, one row
// (or more, where a row wraps) per animation, for the PNG and the atlas that describes it.
//
//   000.11.2222    frames left to right in walk order, `padding` index-0 columns between
//   000.11.2222    frames and rows between rows, none at the edges; a row is as tall as its
//   000....2222    tallest frame, each frame at the top of its cell
//   ...........
//   33.4           the next animation starts a new row; so does a frame that would take a row
//   33.4           past sheet_row_limit (a frame wider than that stands alone in its row)

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/sprite_writer.hpp"

namespace spritegif {

inline constexpr std::int32_t sheet_row_limit = 8192;
inline constexpr std::int32_t sheet_default_padding = 1;
// Many engines load no texture with a side larger than this; a larger sheet is still made, and
// the caller says so.
inline constexpr std::int32_t sheet_texture_limit = 16384;

struct SheetRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;

    friend bool operator==(const SheetRect&, const SheetRect&) = default;
};

// One frame's place in the sheet, and the part of its frame that the place shows.
struct SheetCell {
    SheetRect frame;                // in the sheet
    bool trimmed = false;           // the place shows less than the whole frame
    SheetRect source;               // the part shown, in the frame (frame.w x frame.h at some x, y)
    std::int32_t source_width = 0;  // the frame's own size
    std::int32_t source_height = 0;

    friend bool operator==(const SheetCell&, const SheetCell&) = default;
};

// Consecutive frames of the walk: an animation's, or a group's (count 0: a group of no frames).
struct FrameRange {
    std::int32_t first = 0;
    std::int32_t count = 0;

    friend bool operator==(const FrameRange&, const FrameRange&) = default;
};

struct SheetOptions {
    std::int32_t padding = sheet_default_padding;  // 0 or more
    // Each frame cropped to the box of its non-zero indices; a frame with none keeps one place,
    // its top left corner.
    bool trim = false;
};

struct SheetLayout {
    std::int32_t width = 0;  // 0 x 0 when there is no frame
    std::int32_t height = 0;
    std::vector<SheetCell> cells;          // one per frame, in walk order
    std::vector<FrameRange> animations;    // one per animation given, of no frames too
};

// Where every frame goes (a Picture is a frame kept whole, top row first). `animations` are the image's animations in order (a cel file: one; a
// grouped file: one per group, including groups of no frames, which take no row). Empty when the
// sheet would be taller than a PNG can be (2^31 - 1 rows); the width always fits, since a row
// wraps. Nothing is allocated for the raster: the caller can weigh width x height first.
std::optional<SheetLayout> plan_sheet(std::span<const std::vector<Picture>> animations,
                                      const SheetOptions& options);

// The sheet's indices, top row first, width x height of them: each cell's part of its frame,
// index 0 everywhere else. `animations` are the ones the layout was planned for.
std::vector<std::uint8_t> draw_sheet(const SheetLayout& layout, std::span<const std::vector<Picture>> animations);

}  // namespace spritegif

/*
 * Packs the frames of several animations into one sheet of palette indices, in two passes.
 * plan_sheet places the frames left to right in rows, beginning a new row for each animation that
 * has frames, and records for each frame where it comes from and where it goes. draw_sheet then
 * copies the pixels by that plan. The two are tied by order alone: cells have no frame identity,
 * so both must be given the same animations.
 */
#include "core/sheet.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace spritegif {

namespace {

// The tallest sheet a PNG can hold.
constexpr std::int64_t tallest_sheet = std::numeric_limits<std::int32_t>::max();

// Both factors are widened before the multiplication, as the product can exceed 32 bits.
std::size_t place(std::int32_t x, std::int32_t y, std::int32_t width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// The box of the frame's non-zero indices; a frame with none keeps its top left place, and a
// frame of no places is its own box.
SheetRect shown_part(const Picture& frame, bool trim) {
    const SheetRect whole{0, 0, frame.width, frame.height};
    if (!trim || frame.width == 0 || frame.height == 0) return whole;
    std::int32_t left = frame.width, right = -1, top = frame.height, bottom = -1;
    for (std::int32_t y = 0; y < frame.height; ++y) {
        const auto row = frame.pixels.begin() + static_cast<std::ptrdiff_t>(place(0, y, frame.width));
        const auto row_end = row + frame.width;
        const auto first = std::find_if(row, row_end, [](std::uint8_t index) { return index != 0; });
        if (first == row_end) continue;
        // Searches back from the row's end, no further than first. A reverse iterator's base lies
        // one past its element: with the last non-zero index at 5, last.base() - row is 6, hence
        // the - 1 below.
        const auto last = std::find_if(std::make_reverse_iterator(row_end), std::make_reverse_iterator(first),
                                       [](std::uint8_t index) { return index != 0; });
        left = std::min(left, static_cast<std::int32_t>(first - row));
        right = std::max(right, static_cast<std::int32_t>(last.base() - row) - 1);
        top = std::min(top, y);
        bottom = y;
    }
    // bottom is still -1 only when no row held a non-zero index.
    if (bottom < 0) return SheetRect{0, 0, 1, 1};
    return SheetRect{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

std::optional<SheetLayout> plan_sheet(std::span<const std::vector<Picture>> animations,
                                      const SheetOptions& options) {
    SheetLayout layout;
    // The row being filled: its top, its width so far (0: nothing in it yet) and its height.
    std::int64_t row_top = 0;
    std::int32_t row_width = 0;
    std::int32_t row_height = 0;
    bool any_row = false;
    // Padding goes between rows only: with padding 2, a first row 10 high puts the next at 12, and
    // the first row of all stays at 0.
    const auto start_row = [&] {
        if (any_row) row_top += std::int64_t{row_height} + options.padding;
        any_row = true;
        row_width = 0;
        row_height = 0;
    };
    for (const std::vector<Picture>& animation : animations) {
        layout.animations.push_back(
            FrameRange{static_cast<std::int32_t>(layout.cells.size()), static_cast<std::int32_t>(animation.size())});
        if (animation.empty()) continue;
        start_row();
        for (const Picture& frame : animation) {
            SheetCell cell;
            cell.source = shown_part(frame, options.trim);
            cell.source_width = frame.width;
            cell.source_height = frame.height;
            cell.trimmed = cell.source != SheetRect{0, 0, frame.width, frame.height};
            const std::int32_t w = cell.source.w;
            // The row_width > 0 test lets a frame wider than the limit have a row to itself
            // instead of being refused.
            if (row_width > 0 && std::int64_t{row_width} + options.padding + w > sheet_row_limit) start_row();
            const std::int32_t x = row_width == 0 ? 0 : row_width + options.padding;
            // Checked while row_top still has 64 bits, so that the casts to 32 bits here and for
            // the height lose nothing.
            if (row_top > tallest_sheet - cell.source.h) return std::nullopt;
            cell.frame = SheetRect{x, static_cast<std::int32_t>(row_top), w, cell.source.h};
            row_width = x + w;
            row_height = std::max(row_height, cell.source.h);
            layout.width = std::max(layout.width, row_width);
            layout.cells.push_back(cell);
        }
        layout.height = static_cast<std::int32_t>(row_top + row_height);
    }
    return layout;
}

std::vector<std::uint8_t> draw_sheet(const SheetLayout& layout, std::span<const std::vector<Picture>> animations) {
    // The vector starts zeroed, so padding and the space beside shorter rows or frames read as
    // index 0.
    std::vector<std::uint8_t> sheet(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height));
    std::size_t next_cell = 0;
    for (const std::vector<Picture>& animation : animations) {
        for (const Picture& frame : animation) {
            const SheetCell& cell = layout.cells[next_cell++];
            if (cell.frame.w == 0) continue;
            for (std::int32_t row = 0; row < cell.frame.h; ++row)
                std::memcpy(sheet.data() + place(cell.frame.x, cell.frame.y + row, layout.width),
                            frame.pixels.data() + place(cell.source.x, cell.source.y + row, frame.width),
                            static_cast<std::size_t>(cell.frame.w));
        }
    }
    return sheet;
}

}  // namespace spritegif

/*
 * Turns rows of text into pictures of palette indices, and supplies one fixed drawing and a
 * palette computed by formula.
 */
#include "drawn_picture.hpp"

#include <stdexcept>

namespace spritegif {

Picture draw(const std::vector<std::string_view>& rows, std::string_view legend) {
    Picture picture;
    picture.height = static_cast<int>(rows.size());
    picture.width = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    for (const std::string_view row : rows) {
        if (static_cast<int>(row.size()) != picture.width) throw std::invalid_argument("ragged picture");
        for (const char c : row) {
            const auto found = legend.find(c);
            // The dot is tested first, so it gives 0 even if the legend holds one. With "#o+", 'o'
            // is found at 1 and becomes 2; an unlisted 'A' becomes 65.
            picture.pixels.push_back(c == '.' ? 0 : static_cast<std::uint8_t>(found == std::string_view::npos ? static_cast<unsigned char>(c) : found + 1));
        }
    }
    return picture;
}

Picture gem_picture() {
    return draw({
        "...###...",
        "..#ooo#..",
        ".#ooooo#.",
        "#ooo+ooo#",
        ".#ooooo#.",
        "..#ooo#..",
        "...###...",
    }, "#o+");
}

Bytes distinct_palette() {
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        // This byte alone keeps the 256 entries distinct; entry 10 is 10, 245, 114.
        palette.push_back(static_cast<std::uint8_t>(i));
        palette.push_back(static_cast<std::uint8_t>(255 - i));
        palette.push_back(static_cast<std::uint8_t>((i * 37) & 0xFF));
    }
    return palette;
}

}  // namespace spritegif

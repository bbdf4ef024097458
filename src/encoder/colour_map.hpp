#pragma once

// Turns images of colours into pictures of palette indices: a pixel must have a colour of the
// palette, or be transparent, which makes it index 0, the skipped pixel of a sprite.

#include <array>
#include <cstdint>
#include <optional>

#include "encoder/image_input.hpp"
#include "core/sprite_writer.hpp"
#include "core/palette.hpp"

namespace spritegif {

struct ColourRules {
    std::optional<Rgb> transparent_colour;  // a colour that means transparent besides entry 0's
    bool nearest = false;                   // map any colour to its nearest palette colour
};

// An image read by index keeps its indices, but for those of the rule's transparent colour.
// Otherwise transparent are the pixels transparent in the image, those of palette entry 0's colour
// and those of the rule's transparent colour, and the transparent index of a GIF of one image
// unless its colour is a palette colour; where entries share a colour the lowest index wins.
// A colour the palette lacks fails with "<label>: the pixel at x,y has the colour
// #rrggbb, which the palette lacks", unless the rules map it to the nearest palette colour
// that is no transparent one (by squared distance in red, green and blue, the lowest index on
// equal distances), so that an opaque pixel stays opaque; `changed` then counts the pixels so
// mapped.
Picture map_to_palette(const InputImage& image, const Palette& colours, const ColourRules& rules, std::int64_t& changed);

// The lowest palette index of an image's hole colour (see InputImage) where a pixel of that
// colour could have been meant there: a palette colour other than entry 0's and the rule's
// transparent colour, both of which mean transparent anyway.
std::optional<std::uint8_t> index_lost_to_holes(const InputImage& image, const Palette& colours, const ColourRules& rules);

// "#rrggbb" or "r,g,b" (decimal, 0 to 255 each), as ppmtogif -t takes it.
std::optional<Rgb> parse_colour(std::string_view text);

}  // namespace spritegif

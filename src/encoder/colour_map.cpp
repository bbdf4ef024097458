/*
 * Converts images to palette indices and reads colours given as text. An image that already holds
 * indices is copied, with at most one colour cleared to 0. Otherwise each pixel passes through a
 * fixed order of tests: transparent, same as the last colour found, exact match by binary search,
 * and last the nearest entry or a failure. Entry 0's colour and the rule's transparent colour are
 * kept out of the nearest search, so the index it gives does not turn a visible pixel into a hole.
 */
#include "encoder/colour_map.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "fatal/fatal.hpp"

namespace spritegif {

namespace {

constexpr int colour_bits = 8;
constexpr int hex_base = 16;
constexpr std::size_t hex_colour_length = 7;  // "#rrggbb"
constexpr int largest_component = 255;

// Packs the colour into 24 bits, red highest: 16, 32, 48 becomes 0x102030. Equal keys mean equal
// colours.
std::uint32_t key_of(Rgb colour) {
    return std::uint32_t{colour.red} << (2 * colour_bits) | std::uint32_t{colour.green} << colour_bits | colour.blue;
}

Rgb entry(const Palette& colours, std::size_t index) {
    const std::size_t at = index * palette_entry_size;
    return Rgb{colours[at], colours[at + 1], colours[at + 2]};
}

struct Lookup {
    std::uint32_t key;
    std::uint8_t index;
    bool operator<(const Lookup& other) const { return key < other.key || (key == other.key && index < other.index); }
};

// At most 3 * 255 * 255 = 195075, far within 32 bits. No root is needed, as only the order of
// distances matters.
std::int32_t squared_distance(Rgb a, Rgb b) {
    const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

// The nearest palette colour that a pixel can keep: entry 0's colour and the rule's transparent
// colour would make it a hole. Nothing when every entry has one of them.
std::optional<std::uint8_t> nearest_opaque_index(const Palette& colours, Rgb colour, const ColourRules& rules) {
    const Rgb skipped_colour = entry(colours, 0);
    std::optional<std::uint8_t> best;
    std::int32_t best_distance = std::numeric_limits<std::int32_t>::max();
    for (std::size_t index = 1; index < palette_entries; ++index) {
        const Rgb candidate = entry(colours, index);
        // The rule's colour is optional; an empty one equals no candidate, so without it only
        // entry 0's colour is passed over.
        if (candidate == skipped_colour || candidate == rules.transparent_colour) continue;
        const std::int32_t distance = squared_distance(candidate, colour);
        // Strictly less, so on a tie the earlier index stays: entries 4 and 9 at distance 12 give
        // 4.
        if (distance < best_distance) {
            best = static_cast<std::uint8_t>(index);
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace

Picture map_to_palette(const InputImage& image, const Palette& colours, const ColourRules& rules, std::int64_t& changed) {
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    const std::size_t size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.by_index) {
        // Here a pixel is one byte, its index; in the other case it is rgba_size bytes.
        picture.pixels.assign(image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(size));
        if (rules.transparent_colour)
            for (std::uint8_t& index : picture.pixels)
                if (entry(colours, index) == *rules.transparent_colour) index = 0;
        return picture;
    }

    // Sorted by colour and then index, so the first entry of a colour has its lowest index.
    std::vector<Lookup> lookups;
    for (std::size_t index = 0; index < palette_entries; ++index)
        lookups.push_back({key_of(entry(colours, index)), static_cast<std::uint8_t>(index)});
    std::sort(lookups.begin(), lookups.end());
    const Rgb skipped_colour = entry(colours, 0);

    picture.pixels.resize(size);
    // Pictures come in stretches of one colour: the index found last serves the next pixel too.
    std::optional<std::uint32_t> last_key;
    std::uint8_t last_index = 0;
    for (std::size_t place = 0; place < size; ++place) {
        const std::uint8_t* pixel = &image.pixels[place * rgba_size];
        const Rgb colour{pixel[0], pixel[1], pixel[2]};
        // This must come before the search: another entry may share a transparent colour, and the
        // search would return its index instead of 0.
        if (pixel[3] == transparent_pixel || colour == skipped_colour || colour == rules.transparent_colour) {
            picture.pixels[place] = 0;
            continue;
        }
        const std::uint32_t key = key_of(colour);
        // last_key is empty until a first match, and an empty one equals no key.
        if (pixel[3] == opaque_pixel && key == last_key) {
            picture.pixels[place] = last_index;
            continue;
        }
        // Index 0 sorts before any other entry of the same key, so a colour held by entries 5 and
        // 9 finds 5. For an absent colour this lands on a larger key or the end, hence both tests
        // below.
        const auto found = std::lower_bound(lookups.begin(), lookups.end(), Lookup{key, 0});
        const bool in_palette = found != lookups.end() && found->key == key;
        // A pixel marked colour_of_transparent_index is settled here either way: its palette index
        // if the colour has one, else 0. It never reaches the nearest search or the failure.
        if (in_palette || pixel[3] == colour_of_transparent_index) {
            picture.pixels[place] = in_palette ? found->index : 0;
            // Only exact matches are remembered. A nearest match kept here would let the next
            // pixel of that colour skip the count in changed.
            if (in_palette && pixel[3] == opaque_pixel) {
                last_key = key;
                last_index = found->index;
            }
            continue;
        }
        // Pixels lie row by row: place 25 in an image 10 wide is x 5, y 2.
        const auto x = static_cast<int>(place % static_cast<std::size_t>(image.width));
        const auto y = static_cast<int>(place / static_cast<std::size_t>(image.width));
        if (!rules.nearest)
            fail("%s: the pixel at %d,%d has the colour #%02x%02x%02x, which the palette lacks\n",
                  image.label.c_str(), x, y, colour.red, colour.green, colour.blue);
        const std::optional<std::uint8_t> index = nearest_opaque_index(colours, colour, rules);
        if (!index)
            fail("%s: the pixel at %d,%d has the colour #%02x%02x%02x, which the palette lacks; --nearest finds no "
                 "palette colour that is not transparent\n",
                 image.label.c_str(), x, y, colour.red, colour.green, colour.blue);
        picture.pixels[place] = *index;
        // Adds to the caller's count, which is not reset here.
        ++changed;
    }
    return picture;
}

std::optional<std::uint8_t> index_lost_to_holes(const InputImage& image, const Palette& colours, const ColourRules& rules) {
    const std::optional<Rgb>& colour = image.hole_colour;
    if (!colour || *colour == entry(colours, 0) || colour == rules.transparent_colour) return std::nullopt;
    // Entry 0's colour was ruled out above, so the search can begin at 1; going upwards gives the
    // lowest index.
    for (std::size_t index = 1; index < palette_entries; ++index)
        if (entry(colours, index) == *colour) return static_cast<std::uint8_t>(index);
    return std::nullopt;
}

std::optional<Rgb> parse_colour(std::string_view text) {
    std::array<int, 3> components{};
    // Both tests are needed: "1,2,255" is seven characters long too.
    if (text.size() == hex_colour_length && text.front() == '#') {
        for (std::size_t k = 0; k < components.size(); ++k) {
            // Each component has two digits after the "#": in "#1a2b3c", k = 1 starts at offset 3
            // and reads "2b", 43.
            const char* first = text.data() + 1 + 2 * k;
            const auto [end, error] = std::from_chars(first, first + 2, components[k], hex_base);
            // from_chars stops at the first character that is no digit, so "1g" ends early and is
            // refused by the end test.
            if (error != std::errc{} || end != first + 2 || components[k] < 0) return std::nullopt;
        }
    } else {
        const char* cursor = text.data();
        const char* const end = text.data() + text.size();
        for (std::size_t k = 0; k < components.size(); ++k) {
            if (k > 0) {
                if (cursor == end || *cursor != ',') return std::nullopt;
                ++cursor;
            }
            const auto [next, error] = std::from_chars(cursor, end, components[k]);
            // from_chars skips no leading blanks, so "1, 2,3" is refused, as is 256.
            if (error != std::errc{} || next == cursor || components[k] < 0 || components[k] > largest_component)
                return std::nullopt;
            cursor = next;
        }
        // Text left after the third number, as in "1,2,3,4", refuses the whole.
        if (cursor != end) return std::nullopt;
    }
    return Rgb{static_cast<std::uint8_t>(components[0]), static_cast<std::uint8_t>(components[1]),
               static_cast<std::uint8_t>(components[2])};
}

}  // namespace spritegif

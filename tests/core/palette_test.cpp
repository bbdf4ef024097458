// Palette files of every kind read from their bytes, and the lines that a damaged one names.

#include "core/palette.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using spritegif::Palette;
using spritegif::PaletteKind;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A palette whose first entries are the given colours, the rest black.
Palette starting_with(const std::vector<std::uint8_t>& colours) {
    // The braces zero the entries, which makes those not given black. The copy below checks no
    // bounds, so the colours must fit in a palette.
    Palette palette{};
    std::copy(colours.begin(), colours.end(), palette.begin());
    return palette;
}

// 772 bytes: entry k is (k, 255 - k, 7), then the count and the transparent index.
Bytes act_file(std::uint16_t count, std::uint16_t transparent) {
    Bytes bytes;
    for (int k = 0; k < 256; ++k) bytes.insert(bytes.end(), {std::uint8_t(k), std::uint8_t(255 - k), 7});
    // Both words are stored high byte first, so a count of 2 is written as 0, 2.
    bytes.insert(bytes.end(), {std::uint8_t(count >> 8), std::uint8_t(count), std::uint8_t(transparent >> 8),
                               std::uint8_t(transparent)});
    return bytes;
}

TEST(ReadPalette, TellsEachKindAndFillsTheEntriesItGives) {
    Bytes raw(768);
    // The product wraps at 256, yet no two entries are alike: entry k starts with 21 * k modulo
    // 256, and 21 is odd. An entry read from the wrong place would therefore show.
    for (std::size_t k = 0; k < raw.size(); ++k) raw[k] = std::uint8_t(k * 7);
    const Bytes act = act_file(2, 0);
    // Count 0 stands for all 256 entries here, not for an empty palette, so the expected colours
    // are the first 768 bytes whole.
    Bytes act_all = act_file(0, 0xFFFF);
    struct Case {
        const char* name;
        Bytes bytes;
        PaletteKind kind;
        Palette colours;
    };
    // What the kinds do with surplus input: a raw file of 1000 bytes counts up to byte 768, a
    // fourth number after a JASC-PAL colour is dropped, and so are names after GIMP colours. With
    // an ACT count of 2 the entries from 2 on stay black, although the file holds bytes for them.
    const std::vector<Case> cases{
        {"raw", raw, PaletteKind::raw, spritegif::palette_from_bytes(raw)},
        {"short raw", Bytes(raw.begin(), raw.begin() + 412), PaletteKind::raw,
         spritegif::palette_from_bytes(Bytes(raw.begin(), raw.begin() + 412))},
        {"long raw", Bytes(1000, 9), PaletteKind::raw, spritegif::palette_from_bytes(Bytes(768, 9))},
        {"JASC-PAL, CR LF, an alpha after a colour", bytes_of("JASC-PAL\r\n0100\r\n2\r\n255 0 10\r\n1 2 3 255\r\n"),
         PaletteKind::jasc, starting_with({255, 0, 10, 1, 2, 3})},
        {"JASC-PAL of no colours", bytes_of("JASC-PAL\n0100\n0\n"), PaletteKind::jasc, Palette{}},
        {"GIMP with a name, columns, comments, blank lines and colour names",
         bytes_of("GIMP Palette\nName: Fire\nColumns: 4\n#\n# the dark ones\n  0   0   0\tBlack\n\n128 64 32 Dark "
                  "brown\n255 255 255\n"),
         PaletteKind::gimp, starting_with({0, 0, 0, 128, 64, 32, 255, 255, 255})},
        {"GIMP behind a byte order mark", bytes_of("\xEF\xBB\xBFGIMP Palette\n1 2 3\n"), PaletteKind::gimp,
         starting_with({1, 2, 3})},
        {"ACT of 2 colours in use", act, PaletteKind::act, starting_with({0, 255, 7, 1, 254, 7})},
        {"ACT whose count 0 uses every entry", act_all, PaletteKind::act,
         spritegif::palette_from_bytes(Bytes(act_all.begin(), act_all.begin() + 768))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const spritegif::ReadPalette palette = spritegif::read_palette(c.bytes);
        EXPECT_EQ(palette.kind, c.kind);
        EXPECT_EQ(palette.colours, c.colours);
    }
}

TEST(ReadPalette, NamesTheLineOfADamagedTextPalette) {
    std::string gimp_257 = "GIMP Palette\n";
    for (int k = 0; k < 257; ++k) gimp_257 += "1 2 3\n";
    struct Case {
        const char* text;
        std::size_t line;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"JASC-PAL\n0200\n1\n1 2 3\n", 2, "the version 0100 wanted"},
        {"JASC-PAL\n0100\n257\n", 3, "a colour count of 0 to 256 wanted"},
        {"JASC-PAL\n0100\nmany\n", 3, "a colour count of 0 to 256 wanted"},
        {"JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 255\r\n", 5, "red, green and blue of 0 to 255 wanted"},
        {"JASC-PAL\n0100\n1\n1 2 256\n", 4, "red, green and blue of 0 to 255 wanted"},
        {"JASC-PAL\n0100\n1\n1 2 3 4 5\n", 4, "red, green and blue of 0 to 255 wanted"},
        {"JASC-PAL\n0100\n3\n1 2 3\n4 5 6\n", 6, "the file ends after 2 of 3 colours"},
        {"JASC-PAL\n0100\n1\n1 2 3\n\n4 5 6\n", 6, "more colours than the count, 1"},
        {"GIMP Palette\nName: x\n1 2 three\n", 3, "red, green and blue of 0 to 255 wanted"},
        {"GIMP Palette\n-1 2 3\n", 2, "red, green and blue of 0 to 255 wanted"},
        {gimp_257.c_str(), 258, "more than 256 colours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            spritegif::read_palette(bytes_of(c.text));
            // Reached only when read_palette returns. Without it a damaged palette that was read
            // without complaint would pass, as the checks stand in the handler.
            ADD_FAILURE() << "read without a failure";
        } catch (const spritegif::PaletteFailure& failure) {
            EXPECT_EQ(failure.line, c.line);
            EXPECT_EQ(failure.reason, c.reason);
        }
    }
}

}  // namespace

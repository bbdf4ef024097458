// spritegif-encode's image input, through the built binary: PNGs of every kind, GIFs composed
// frame by frame and clipped to their screen, images read by index where their colour table is
// the palette, streams through pipes, and the bounds that keep memory to what the frames need.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "core/sprite_writer.hpp"
#include "support/encoder_images.hpp"
#include "support/process.hpp"
#include "support/run_spritegif.hpp"
#include "support/test_images.hpp"

namespace {

using spritegif::Picture;
using test_support::Bytes;
using test_support::GifFrame;
using test_support::PngImage;
using test_support::ScratchDirectory;

// The cases that go by colour take the colour of an entry and expect that entry's number back, as
// with entry 100 in the sixteen-bit RGB case. That holds only while no two entries share a colour,
// so the helpers below change copies of this palette and leave it as it is.
const Bytes palette = spritegif::distinct_palette();

// Entry 9 has entry 7's colour: only a reading by index can tell them apart.
Bytes repeating_palette() {
    // A pixel that went by colour comes back as 7, the lower of the two equal entries, and one
    // that went by index stays 9. The expected pictures below use that difference to show which
    // way the encoder read an image.
    Bytes p = palette;
    std::copy_n(p.begin() + 7 * 3, 3, p.begin() + 9 * 3);
    return p;
}

// Entry 0 black, 1 white, 2 mid grey, the rest far from any grey.
Bytes grey_palette() {
    // Only the first nine bytes are replaced. An eight-bit grey of 128 then has an exact match at
    // entry 2, and so has the sixteen-bit 0x8080, which is 128 * 257.
    Bytes p = palette;
    const std::vector<std::vector<std::uint8_t>> greys{{0, 0, 0}, {255, 255, 255}, {128, 128, 128}};
    for (std::size_t entry = 0; entry < greys.size(); ++entry) std::copy(greys[entry].begin(), greys[entry].end(), p.begin() + static_cast<std::ptrdiff_t>(3 * entry));
    return p;
}

// Builds a colour table in the order of the indices, so entry k of the result has the colour of
// indices[k]. For {9, 5, 9} that is nine bytes, in which entries 0 and 2 are equal. An index may
// repeat, but must lie inside colours.
Bytes entries(const Bytes& colours, std::initializer_list<int> indices) {
    Bytes table;
    for (const int index : indices)
        table.insert(table.end(), colours.begin() + index * 3, colours.begin() + index * 3 + 3);
    return table;
}

// A table that is the beginning of the palette, three bytes an entry: 16 entries are 48 bytes. The
// count must not go past the entries that colours holds.
Bytes first_entries(const Bytes& colours, int count) { return Bytes(colours.begin(), colours.begin() + count * 3); }

// One palette colour as sixteen-bit PNG samples, most significant byte first. Multiplying by 257
// maps 0..255 exactly onto 0..65535: 100 becomes 25700, or 0x6464, and 255 becomes 65535. No
// rounding is involved until a case changes the bytes.
Bytes colour16(const Bytes& colours, int index) {
    Bytes samples;
    for (int component = 0; component < 3; ++component) {
        const int value = colours[static_cast<std::size_t>(index * 3 + component)] * 257;
        samples.push_back(static_cast<std::uint8_t>(value >> 8));
        samples.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return samples;
}

// The indices go row by row from the top and must number width * height, which is not checked
// here. In the expected pictures index 0 stands for a transparent pixel.
Picture picture(int width, int height, std::vector<std::uint8_t> indices) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels = std::move(indices);
    return p;
}

// The defaults give a frame without a transparent index, with disposal 0 and no colour table of
// its own. The number of indices is not compared with width * height, and the refusal cases count
// on that: one declares two pixels and gives a single index, another declares 32767 x 65535 and
// gives none.
GifFrame frame(int left, int top, int width, int height, Bytes indices, int transparent = -1, int disposal = 0,
               Bytes local_map = {}) {
    GifFrame made;
    made.left = left;
    made.top = top;
    made.width = width;
    made.height = height;
    made.indices = std::move(indices);
    made.transparent = transparent;
    made.disposal = disposal;
    made.local_map = std::move(local_map);
    return made;
}

// Meant for netpbm headers and small rasters written as literals. A literal becomes a std::string
// only up to its first zero byte, so a raster that holds zeros has to be appended afterwards, as
// the 70000 pixel wide bitmap below does.
Bytes text(const std::string& characters) { return Bytes(characters.begin(), characters.end()); }

// The name is part of the case: it goes on the command line as it stands, and the refusal messages
// repeat it.
struct InputFile {
    std::string name;
    Bytes bytes;
};

// The colours are written as the palette file, and the files are passed in the order given here.
// The pictures in meant follow the order of the images, so a GIF or a netpbm stream can account
// for several of them.
struct Reading {
    const char* name;
    Bytes colours;
    std::vector<InputFile> files;
    std::vector<Picture> meant;  // the frames of a cel file, one per image
};

// GoogleTest finds this overload by the argument's type and prints the case's name. Without it a
// failure would show the parameter as raw bytes.
void PrintTo(const Reading& c, std::ostream* out) { *out << c.name; }

class EncodeInput : public ::testing::TestWithParam<Reading> {};

// The expected file comes from the sprite writer, not from stored bytes. One comparison therefore
// covers the number of frames, their sizes and their pixels, and the empty standard error shows
// that the run gave no warnings.
TEST_P(EncodeInput, GivesTheWritersBytes) {
    const Reading& c = GetParam();
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", c.colours);
    std::vector<std::string> arguments{"cel", "pal", "out.cel"};
    // Writing a file and adding its argument in the same step keeps the command line in the order
    // of c.files, which decides the order of the frames in out.cel.
    for (const InputFile& file : c.files) {
        test_support::write_file(dir / file.name, file.bytes);
        arguments.push_back(file.name);
    }
    const auto result = test_support::run_spritegif_encode(arguments, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(test_support::read_file(dir / "out.cel"), spritegif::cel_file(c.meant));
}

// A paletted PNG of the palette's 256 colours, entry 3 transparent by tRNS.
PngImage paletted_png(const Bytes& colours) {
    // Colour type 3 at eight bits. The four alpha values belong to entries 0 to 3, and PNG takes
    // the entries after them as opaque. The pixels {9, 7, 3, 0} come back as {9, 7, 0, 0}: 9
    // survives only if read by index, and 3 turns into 0 by its alpha.
    PngImage png{4, 1, 3, 8, {9, 7, 3, 0}, colours, {255, 255, 255, 0}};
    return png;
}

// The less obvious results, traced. Alpha 0x7FFF scales to 127 and is transparent, while 0x8000
// scales to 127.502, rounds to 128 and is kept. When the second GIF frame brings its own table,
// the pixel 9 left from the first frame goes by colour too, hence {7, 7}. The clipped 4 x 3 frame
// at (1, 1) shows only its pixels 1 and 2 on a 3 x 2 screen. After disposal 3 the third frame is
// drawn over {1, 2, 3, 4}, not over {1, 5, 3, 6}.
INSTANTIATE_TEST_SUITE_P(
    Formats, EncodeInput,
    ::testing::Values(
        Reading{"PngOfThePaletteIsReadByIndex", repeating_palette(),
                {{"a.png", test_support::png_of(paletted_png(repeating_palette()))}}, {picture(4, 1, {9, 7, 0, 0})}},
        Reading{"PngOfThePalettesFirstEntriesPackedInFourBits", repeating_palette(),
                {{"a.png", test_support::png_of({5, 1, 3, 4, {15, 1, 9, 0, 7}, first_entries(repeating_palette(), 16), {}})}},
                {picture(5, 1, {15, 1, 9, 0, 7})}},
        Reading{"PngOfAnotherPaletteGoesByColour", repeating_palette(),
                {{"a.png", test_support::png_of({3, 1, 3, 8, {0, 1, 2}, entries(repeating_palette(), {9, 5, 9}), {255, 255, 0}})}},
                {picture(3, 1, {7, 5, 0})}},
        Reading{"PngGreyOfEightBitsWithATransparentSample", grey_palette(),
                {{"a.png", test_support::png_of({3, 1, 0, 8, {128, 255, 77}, {}, {0, 77}})}}, {picture(3, 1, {2, 1, 0})}},
        Reading{"PngGreyOfSixteenBits", grey_palette(),
                {{"a.png", test_support::png_of({2, 1, 0, 16, {0x80, 0x80, 0xFF, 0xFF}, {}, {}})}}, {picture(2, 1, {2, 1})}},
        // 25590 of 65535 rounds to 100 of 255, where cutting the low byte would give 99.
        Reading{"PngRgbOfSixteenBitsRoundsItsSamples", palette,
                {{"a.png", test_support::png_of({1, 1, 2, 16, [] {
                                                     // Only the red sample is changed; green and blue
                                                     // keep the exact scaled values of entry 100. 25590 /
                                                     // 257 is 99.57, so the choice between rounding and
                                                     // cutting rests on this one sample.
                                                     Bytes samples = colour16(palette, 100);
                                                     samples[0] = 25590 >> 8;
                                                     samples[1] = 25590 & 0xFF;
                                                     return samples;
                                                 }(), {}, {}})}},
                {picture(1, 1, {100})}},
        Reading{"PngRgbaBelowHalfIsTransparent", palette,
                {{"a.png", test_support::png_of({3, 1, 6, 8, [] {
                                                     Bytes samples;
                                                     // The alphas 127 and 128 lie on either side of the
                                                     // threshold. Entry 5 must come back as 0, and
                                                     // entries 6 and 200 as themselves.
                                                     for (const auto& [index, alpha] : {std::pair{5, 127}, std::pair{6, 128}, std::pair{200, 255}}) {
                                                         const Bytes rgb = entries(palette, {index});
                                                         samples.insert(samples.end(), rgb.begin(), rgb.end());
                                                         samples.push_back(static_cast<std::uint8_t>(alpha));
                                                     }
                                                     return samples;
                                                 }(), {}, {}})}},
                {picture(3, 1, {0, 6, 200})}},
        Reading{"PngGreyAndAlphaOfSixteenBits", grey_palette(),
                {{"a.png", test_support::png_of({2, 1, 4, 16, {0x80, 0x80, 0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00}, {}, {}})}},
                {picture(2, 1, {0, 1})}},
        Reading{"GifOfThePaletteIsReadByIndex", repeating_palette(),
                {{"a.gif", test_support::gif_file(4, 1, repeating_palette(), {frame(0, 0, 4, 1, {9, 7, 3, 0}, 3)})}},
                {picture(4, 1, {9, 7, 0, 0})}},
        Reading{"GifOfThePalettesFirstEntriesIsReadByIndex", repeating_palette(),
                {{"a.gif", test_support::gif_file(2, 1, first_entries(repeating_palette(), 16), {frame(0, 0, 2, 1, {9, 7})})}},
                {picture(2, 1, {9, 7})}},
        Reading{"GifOfAnotherTableGoesByColour", repeating_palette(),
                {{"a.gif", test_support::gif_file(2, 1, entries(repeating_palette(), {9, 5}), {frame(0, 0, 2, 1, {0, 1})})}},
                {picture(2, 1, {7, 5})}},
        // From the first frame whose table is not the palette on, the frames go by colour.
        Reading{"GifFramesByIndexUntilATableDiffers", repeating_palette(),
                {{"a.gif", test_support::gif_file(2, 1, repeating_palette(),
                                                  {frame(0, 0, 2, 1, {9, 4}), frame(1, 0, 1, 1, {0}, -1, 0, entries(repeating_palette(), {9, 1}))})}},
                {picture(2, 1, {9, 4}), picture(2, 1, {7, 7})}},
        Reading{"GifFrameIsClippedToTheScreen", palette,
                {{"a.gif", test_support::gif_file(3, 2, palette, {frame(1, 1, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})})}},
                {picture(3, 2, {0, 0, 0, 0, 1, 2})}},
        Reading{"GifFrameRestoringWhatLayBelow", palette,
                {{"a.gif", test_support::gif_file(2, 2, palette,
                                                  {frame(0, 0, 2, 2, {1, 2, 3, 4}), frame(1, 0, 1, 2, {5, 6}, -1, 3),
                                                   frame(0, 1, 1, 1, {7})})}},
                {picture(2, 2, {1, 2, 3, 4}), picture(2, 2, {1, 5, 3, 6}), picture(2, 2, {1, 2, 7, 4})}},
        Reading{"NetpbmImagesOfEveryKindInOneStream", grey_palette(),
                {{"all.pnm", text("P1\n2 1\n01\nP2 2 1 255 128 255\nP4\n2 1\n\x40P5\n1 1\n65535\n\x80\x80P3\n1 1\n255\n255 255 255\n")}},
                {picture(2, 1, {1, 0}), picture(2, 1, {2, 1}), picture(2, 1, {1, 0}), picture(1, 1, {2}), picture(1, 1, {1})}}),
    [](const ::testing::TestParamInfo<Reading>& test) { return std::string{test.param.name}; });

// A message in full includes its newline, because it is compared with the whole of standard error.
// A prefix is for lines whose ending is worded by the PNG library and may differ between its
// versions.
struct Refusal {
    const char* name;
    InputFile file;
    std::string message;  // the whole line, or its beginning when the rest is the library's
    bool message_is_prefix = false;
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class EncodeInputRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(EncodeInputRefusal, EndsWithOneLine) {
    const Refusal& c = GetParam();
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", palette);
    test_support::write_file(dir / c.file.name, c.file.bytes);
    const auto result = test_support::run_spritegif_encode({"cel", "pal", "out.cel", c.file.name}, dir.path());
    EXPECT_EQ(result.exit_status, 1);
    if (c.message_is_prefix) {
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix. The count of newlines then makes sure that no second line follows, which
        // the exact comparison in the other branch covers by itself.
        EXPECT_EQ(result.standard_error.rfind(c.message, 0), 0u) << result.standard_error;
        EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1) << result.standard_error;
    } else {
        EXPECT_EQ(result.standard_error, c.message);
    }
    // A refusal must leave no sprite file behind, not even an empty or partial one.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.cel"));
}

// The size is meant to be smaller than the data; a larger one would pad with zeros instead of
// cutting.
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A 16 x 16 RGB image with every sample 40. It is used cut to half its length, so that it still
// starts as a PNG but ends too early.
const Bytes four_colour_png = test_support::png_of({16, 16, 2, 8, Bytes(16 * 16 * 3, 40), {}, {}});

// Works on its own copy, so an image passed in can be used again by other cases.
Bytes followed_by(Bytes bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// The PNG with the CRC of its last chunk of the type wrong. A chunk is its length (4 bytes, most
// significant first), its type, its data and its CRC.
Bytes with_bad_crc(Bytes png, const std::string& type) {
    // Walks the chunks from the end of the signature, remembering where the CRC of the latest
    // match lies. The type must occur in the PNG: without a match last_crc stays 0, and the byte
    // changed would be the first of the signature.
    constexpr std::size_t signature_size = 8, length_size = 4, type_size = 4, crc_size = 4;
    std::size_t last_crc = 0;
    // The condition keeps the reads of the length and the type inside the file. Each step passes
    // over 4 + 4 + length + 4 bytes, so an empty chunk such as IEND takes 12 and the walk then
    // stops at the end of the file.
    for (std::size_t at = signature_size; at + length_size + type_size <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        const std::size_t crc = at + length_size + type_size + length;
        if (std::equal(type.begin(), type.end(), png.begin() + static_cast<std::ptrdiff_t>(at + length_size))) last_crc = crc;
        at = crc + crc_size;
    }
    // Changing one bit of the stored CRC is enough to make it wrong, and leaves the chunk's data
    // and every length intact. The CRC is then the only thing to complain about.
    png.at(last_crc) ^= 1;
    return png;
}

// A GIF of one pixel, its image's separator at one_pixel_gif_image (behind the header and a
// colour table of two entries), with bytes from at on replaced.
constexpr std::size_t one_pixel_gif_image = 13 + 6;
// The bytes overwrite and never insert, so at plus their number must stay within the GIF. Counted
// from the image separator, the descriptor takes offsets 0 to 9, the LZW code size is at 10, the
// length of the first data block at 11, and its data start at 12.
Bytes one_pixel_gif_with(std::size_t at, const Bytes& bytes) {
    Bytes gif = test_support::gif_file(1, 1, first_entries(palette, 2), {frame(0, 0, 1, 1, {1})});
    std::copy(bytes.begin(), bytes.end(), gif.begin() + static_cast<std::ptrdiff_t>(at));
    return gif;
}

// Several cases sit just past a bound, so that only the named fault can refuse them: 1025 pixels
// where 1024 are allowed, a sample of 200 (0xC8) over a maxval of 100, and a PAM of depth 3 whose
// RGB_ALPHA needs 4. Names must be unique and made of letters and digits, since GoogleTest builds
// the test names from them.
INSTANTIATE_TEST_SUITE_P(
    Messages, EncodeInputRefusal,
    ::testing::Values(
        Refusal{"PngLargerThanASpriteFrame", {"big.png", test_support::png_of({1025, 1024, 0, 1, Bytes(1025 * 1024, 1), {}, {}})},
                "big.png: 1025 x 1024 is too big for a sprite frame\n"},
        Refusal{"PngCutShort", {"cut.png", cut(four_colour_png, four_colour_png.size() / 2)}, "can't read image cut.png: ", true},
        Refusal{"PngOfIndicesBeyondItsPalette", {"a.png", test_support::png_of({2, 1, 3, 8, {0, 3}, first_entries(palette, 2), {}})},
                "can't read image a.png: ", true},
        Refusal{"GifFrameOfNoColourTable", {"a.gif", test_support::gif_file(1, 1, {}, {frame(0, 0, 1, 1, {0})})},
                "can't read image a.gif: a frame without a colour map\n"},
        Refusal{"GifOfNoFrame", {"a.gif", test_support::gif_file(1, 1, first_entries(palette, 2), {})}, "can't read image a.gif: no frame in it\n"},
        Refusal{"GifScreenOfNoPixels", {"a.gif", test_support::gif_file(0, 3, first_entries(palette, 2), {})}, "a.gif: 0 x 3 is empty\n"},
        Refusal{"ImageWiderThanAGif", {"wide.pbm", [] {
                                           Bytes image = text("P4\n70000 1\n");
                                           // At eight pixels a byte the row is exactly 8750 bytes,
                                           // so the bitmap is complete and only its width is at
                                           // fault: GIF dimensions are sixteen-bit and end at
                                           // 65535.
                                           image.resize(image.size() + 70000 / 8, 0);
                                           return image;
                                       }()},
                "wide.pbm: 70000 x 1 is too big for a GIF\n"},
        Refusal{"NetpbmImageOfNoPixels", {"a.pgm", text("P5\n0 3\n255\n")}, "a.pgm: 0 x 3 is empty\n"},
        Refusal{"NetpbmSampleAboveItsMaxval", {"a.pgm", text("P5\n1 1\n100\n\xC8")}, "can't read image a.pgm: a netpbm sample above its maxval\n"},
        Refusal{"NetpbmHeaderWithoutEnd", {"a.pam", text("P7\nWIDTH 1\nHEIGHT 1\n" + std::string(70000, '#'))},
                "can't read image a.pam: a netpbm header longer than 64 KiB\n"},
        Refusal{"PamTooShallowForItsTupleType", {"a.pam", text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\nabc")},
                "can't read image a.pam: a PAM depth too small for its tuple type\n"},
        Refusal{"JunkAfterANetpbmImage", {"a.ppm", [] {
                                              Bytes image = test_support::ppm_of_colours(1, 1, entries(palette, {4}));
                                              const Bytes junk = text("junk");
                                              // A netpbm file may hold several images in a row, so
                                              // what follows the first is read as the start of
                                              // another. That is why the message says it is not a
                                              // netpbm image.
                                              image.insert(image.end(), junk.begin(), junk.end());
                                              return image;
                                          }()},
                "can't read image a.ppm: not a netpbm image\n"},
        Refusal{"JunkAfterAPngsEnd", {"a.png", followed_by(test_support::png_of(paletted_png(palette)), text("junk"))},
                "can't read image a.png: data after its IEND chunk\n"},
        Refusal{"PngOfABadCrcOnItsLastIdat", {"a.png", with_bad_crc(test_support::png_of(paletted_png(palette)), "IDAT")},
                "can't read image a.png: the CRC of its IDAT chunk is wrong\n"},
        Refusal{"PngOfABadCrcOnIend", {"a.png", with_bad_crc(test_support::png_of(paletted_png(palette)), "IEND")},
                "can't read image a.png: the CRC of its IEND chunk is wrong\n"},
        Refusal{"PngOfABadCrcOnAnAncillaryChunk", {"a.png", with_bad_crc(test_support::png_of(paletted_png(palette)), "tRNS")},
                "can't read image a.png: the CRC of its tRNS chunk is wrong\n"},
        Refusal{"GifWithoutItsTrailer", {"a.gif", [] {
                                              Bytes gif = test_support::gif_file(1, 1, first_entries(palette, 2), {frame(0, 0, 1, 1, {1})});
                                              // The trailer is a GIF's last byte, so the frame
                                              // before it is still whole.
                                              gif.pop_back();
                                              return gif;
                                          }()},
                "can't read image a.gif: a GIF that ends before its trailer\n"},
        Refusal{"GifOfAnotherSignature", {"a.gif", one_pixel_gif_with(2, {'X'})}, "can't read image a.gif: not a GIF\n"},
        Refusal{"GifOfAnUnknownBlock", {"a.gif", one_pixel_gif_with(one_pixel_gif_image, {0x2B})},
                "can't read image a.gif: a block of unknown type 0x2B\n"},
        Refusal{"GifOfACodeSizeOverEight", {"a.gif", one_pixel_gif_with(one_pixel_gif_image + 10, {12})},
                "can't read image a.gif: an LZW code size of 12, over 8\n"},
        Refusal{"GifWhoseDataEndBeforeItsLastPixel", {"a.gif", test_support::gif_file(2, 1, first_entries(palette, 2), {frame(0, 0, 2, 1, {1})})},
                "can't read image a.gif: a frame whose data end before its last pixel\n"},
        // A clear code, then code 300, which no string has yet.
        Refusal{"GifOfDamagedLzwData", {"a.gif", one_pixel_gif_with(one_pixel_gif_image + 12, {0x00, 0x59, 0x06, 0x04})},
                "can't read image a.gif: a frame of damaged LZW data\n"}),
    [](const ::testing::TestParamInfo<Refusal>& test) { return std::string{test.param.name}; });

// The encoder run through sh under an address-space limit (ulimit -v, in KiB) and a generous
// time limit; the command line may pipe into it. The sanitizers reserve far more address space
// than any limit here, so these tests run in the normal build alone.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_limits_work = false;
#else
constexpr bool address_limits_work = true;
#endif
// 160 MiB, well below what the wasteful way would need in the tests below: a thousand screens of
// 1024 x 1024 at one byte a pixel come to 1000 MiB.
constexpr int limit_kib = 160 * 1024;
// A run that hangs is ended by timeout, whose exit status 124 then fails the test's check.
constexpr int seconds_allowed = 300;

// The binary's path is passed after the script, which makes it the script's $0. Commands must
// write $ENCODE without quotes, as the shell has to split it into timeout, the seconds and the
// path; a path with spaces would be split as well. The && after ulimit means that nothing runs if
// the limit can't be set. PATH must be set, because the shell needs it to find timeout, cat and
// mkfifo.
test_support::RunResult run_limited(const std::string& command, const ScratchDirectory& dir) {
    const std::string script = "ulimit -v " + std::to_string(limit_kib) + " && ENCODE=\"timeout " +
                               std::to_string(seconds_allowed) + " $0\" && " + command;
    return test_support::run_process({"/bin/sh", "-c", script, test_support::spritegif_encode_binary().string()},
                                     {"PATH=" + std::string{std::getenv("PATH")}, "LC_ALL=C"}, dir.path(), dir / "stdout");
}

class EncodeBounds : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, and GoogleTest then does not run the test's body, so no test
    // here starts without its limit.
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the limits are set through /bin/sh's ulimit, which Windows lacks";
#endif
        if (!address_limits_work) GTEST_SKIP() << "address-space limits do not hold under the sanitizers";
        test_support::write_file(dir / "pal", palette);
    }
    // GoogleTest makes a new fixture for each test, so every test has an empty directory apart
    // from the palette.
    ScratchDirectory dir;
};

// /dev/zero never ends. An encoder that read all its input before looking at the signature would
// run into the memory or the time limit instead of giving this line.
TEST_F(EncodeBounds, WhatCarriesNoSignatureEndsAtOnce) {
    const auto result = run_limited("$ENCODE cel pal out.cel /dev/zero", dir);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, "can't read image /dev/zero: not a netpbm image, a GIF or a PNG\n");
}

// 32767 x 65535 pixels on a screen of one: the frame's header alone is read.
TEST_F(EncodeBounds, GifFrameDeclaringMoreThanASpriteFrameIsRefusedAtItsHeader) {
    // At one byte a pixel the frame would take 2147385345 bytes, far over the limit. It has no
    // pixel data either, so a message about missing data would mean that the encoder had read past
    // the header.
    test_support::write_file(dir / "big.gif", test_support::gif_file(1, 1, first_entries(palette, 2), {frame(0, 0, 32767, 65535, {})}));
    const auto result = run_limited("$ENCODE cel pal out.cel big.gif", dir);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, "big.gif image 0: 32767 x 65535 is too big for a sprite frame\n");
}

// Each frame is a sprite frame of the whole 1024 x 1024 screen, all but one pixel transparent: the
// memory they take is that of their runs, some 8 KB each, not a screen each.
TEST_F(EncodeBounds, GifOfAThousandOnePixelFramesOnALargeScreen) {
    constexpr int frames = 1000;
    std::vector<GifFrame> pixels;
    // Frame k has its pixel at (k, k), and since k ends at 999 every one lies on the screen.
    // Disposal 2 clears it before the next frame, so pixels do not pile up. The index runs from 1
    // to 200 and so is never 0, the transparent one.
    for (int k = 0; k < frames; ++k) pixels.push_back(frame(k, k, 1, 1, {static_cast<std::uint8_t>(1 + k % 200)}, -1, 2));
    test_support::write_file(dir / "many.gif", test_support::gif_file(1024, 1024, palette, pixels));
    const auto result = run_limited("$ENCODE cel pal out.cel many.gif", dir);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    const Bytes cel = test_support::read_file(dir / "out.cel");
    ASSERT_GE(cel.size(), 4u);
    // The file starts with its frame count, least significant byte first: 1000 is 0xE8 and 0x03,
    // or 232 + 768. The size check above has to come first, as it keeps these reads inside the
    // data.
    EXPECT_EQ(cel[0] | cel[1] << 8, frames);
}

TEST_F(EncodeBounds, NetpbmStreamsComeThroughPipesAndFifos) {
    // This holds the first image alone; the file two.ppm gets a second one of another size behind
    // it. The sizes differ so that the encoder must find the end of the first image from its own
    // header.
    const Bytes two = test_support::ppm_of_colours(1, 1, entries(palette, {4}));
    test_support::write_file(dir / "two.ppm", [&] {
        Bytes both = two;
        const Bytes second = test_support::ppm_of_colours(2, 1, entries(palette, {5, 6}));
        both.insert(both.end(), second.begin(), second.end());
        return both;
    }());
    const Bytes expected = spritegif::cel_file({picture(1, 1, {4}), picture(2, 1, {5, 6})});
    // The argument - stands for standard input. A pipe can't be rewound or asked for its size, so
    // the images have to be read in one pass forward.
    const auto piped = run_limited("cat two.ppm | $ENCODE cel pal piped.cel -", dir);
    EXPECT_EQ(piped.exit_status, 0) << piped.standard_error;
    EXPECT_EQ(test_support::read_file(dir / "piped.cel"), expected);
    // The writer must run in the background: opening a FIFO for writing waits until someone opens
    // it for reading, so without the & the encoder would never be started.
    const auto named = run_limited("mkfifo fifo && { cat two.ppm > fifo & } && $ENCODE cel pal named.cel fifo", dir);
    EXPECT_EQ(named.exit_status, 0) << named.standard_error;
    EXPECT_EQ(test_support::read_file(dir / "named.cel"), expected);
}

}  // namespace

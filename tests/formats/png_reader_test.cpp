// The PNG reader on bytes: every colour type and bit depth, with and without Adam7, rows of all
// five filters, image data spread over many IDATs and read through a stream that gives a few
// bytes at a time; the failures as values; and nothing read past IEND.

#include "formats/png_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/png_assembly.hpp"

namespace spritegif {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::assemble_png;
using test_support::png_chunk;
using test_support::RawPng;

// A stream that gives at most `most` bytes a read, as a pipe may.
class TrickleStream final : public ByteStream {
public:
    // The stream keeps a reference to the bytes, not a copy, so the vector must outlive it.
    TrickleStream(const Bytes& bytes, std::size_t most) : bytes_(bytes), most_(most) {}
    std::size_t read(std::span<std::uint8_t> into) override {
        // The smallest of three limits decides: the room in the caller's span, the cap for one
        // read, and what is left. An 8-byte request under a cap of 3 gets 3 bytes. Once position_
        // reaches the end the count is 0, which is how the end of the input shows.
        const std::size_t count = std::min({into.size(), most_, bytes_.size() - position_});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, into.begin());
        position_ += count;
        return count;
    }
    std::size_t position() const { return position_; }

private:
    const Bytes& bytes_;
    std::size_t most_;
    std::size_t position_ = 0;
};

// Samples for one pixel. Grey (0) and palette indices (3) both fall through to 1.
std::size_t channels(std::uint8_t colour_type) {
    return colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
}

// The same arguments give the same picture, because the generator is seeded and its sequence is
// fixed by the standard. Samples are held unpacked, one 16-bit value each whatever the depth, so
// expected_rgba can read them without undoing any packing. Chunks such as PLTE are left for the
// caller to add.
RawPng random_png(std::uint8_t colour_type, std::uint8_t depth, bool interlaced, std::uint32_t width, std::uint32_t height,
                  unsigned seed) {
    std::mt19937 random{seed};
    RawPng png = test_support::raw_png(width, height, depth, colour_type, interlaced);
    // The largest sample the depth can hold: 15 for depth 4, so the remainder below is taken by 16
    // and every value from 0 to 15 can occur.
    const std::uint32_t top = (1u << depth) - 1;
    png.samples.resize(std::size_t{width} * height * channels(colour_type));
    for (std::uint16_t& sample : png.samples) sample = static_cast<std::uint16_t>(random() % (top + 1));
    png.filters = {0, 1, 2, 3, 4, 4, 3, 1};
    png.idat_size = 7;
    return png;
}

// Works out the scaling to 8 bits apart from the reader, so that the two can be compared.
std::uint8_t eight_bits(std::uint32_t sample, std::uint8_t depth) {
    // Adding 32767, half the divisor, rounds to the nearest: 128 gives 65407 / 65535 = 0, while
    // 129 gives 65662 / 65535 = 1. The largest sample makes 16744192, well within 32 bits.
    if (depth == 16) return static_cast<std::uint8_t>((sample * 255 + 32767) / 65535);
    // The divisor is 1, 3, 15 or 255 here, and each divides 255, so nothing is lost: sample 2 at
    // depth 2 gives 510 / 3 = 170.
    return static_cast<std::uint8_t>(sample * 255 / ((1u << depth) - 1));
}

// What rgba8 must give for the samples of png (no tRNS but the transparent grey or RGB sample,
// if given; palette entry i is (i, 2i, 3i) with alpha 255 - i).
Bytes expected_rgba(const RawPng& png, int transparent_grey = -1) {
    Bytes out;
    const std::size_t per_pixel = channels(png.colour_type);
    for (std::size_t pixel = 0; pixel < std::size_t{png.width} * png.height; ++pixel) {
        const std::uint16_t* s = &png.samples[pixel * per_pixel];
        const std::uint8_t d = png.bit_depth;
        switch (png.colour_type) {
        // The stored sample is compared, before scaling. The default of -1 equals no 16-bit
        // sample, so every pixel then stays opaque.
        case 0: out.insert(out.end(), {eight_bits(s[0], d), eight_bits(s[0], d), eight_bits(s[0], d),
                                       static_cast<std::uint8_t>(s[0] == transparent_grey ? 0 : 255)}); break;
        case 2: out.insert(out.end(), {eight_bits(s[0], d), eight_bits(s[1], d), eight_bits(s[2], d), 255}); break;
        // The casts keep the low 8 bits, as they do where the test builds its palette: index 200
        // gives 200, 144, 88 and alpha 55.
        case 3: out.insert(out.end(), {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(2 * s[0]),
                                       static_cast<std::uint8_t>(3 * s[0]), static_cast<std::uint8_t>(255 - s[0])}); break;
        case 4: out.insert(out.end(), {eight_bits(s[0], d), eight_bits(s[0], d), eight_bits(s[0], d), eight_bits(s[1], d)}); break;
        default: out.insert(out.end(), {eight_bits(s[0], d), eight_bits(s[1], d), eight_bits(s[2], d), eight_bits(s[3], d)}); break;
        }
    }
    return out;
}

// Runs the reader through its whole order of calls: header, chunks up to the image data, pixels,
// then the rest up to IEND. The last step matters to the failure tests, since damage behind the
// pixels shows only there. The default of 3 bytes a read is less than a chunk's 4-byte length
// field, so even that arrives in pieces.
Bytes read_rgba(const Bytes& file, std::size_t trickle = 3) {
    TrickleStream in{file, trickle};
    PngReader reader{in};
    const PngHeader& header = reader.read_header();
    reader.read_to_image_data();
    Bytes rgba(std::size_t{header.width} * header.height * 4);
    reader.read_image(PngPixels::rgba8, rgba);
    reader.read_to_end();
    return rgba;
}

TEST(PngReader, ReadsEveryColourTypeAndDepthWithAndWithoutAdam7) {
    struct Kind {
        std::uint8_t colour_type;
        std::vector<std::uint8_t> depths;
    };
    // Every pairing that PNG allows, 15 in all. With both interlace settings and four sizes that
    // makes 120 files.
    const std::vector<Kind> kinds{{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    // Sizes below, at and past a pass's step, so that some passes are empty.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes{{1, 1}, {3, 2}, {9, 10}, {17, 5}};
    // Counts up with each file, so that no two are filled from the same seed.
    unsigned seed = 1;
    for (const Kind& kind : kinds)
        for (const std::uint8_t depth : kind.depths)
            for (const bool interlaced : {false, true})
                for (const auto& [width, height] : sizes) {
                    SCOPED_TRACE("colour type " + std::to_string(kind.colour_type) + ", depth " + std::to_string(depth) +
                                 (interlaced ? ", Adam7, " : ", ") + std::to_string(width) + " x " + std::to_string(height));
                    RawPng png = random_png(kind.colour_type, depth, interlaced, width, height, seed++);
                    if (kind.colour_type == 3) {
                        Bytes palette, alpha;
                        // The palette has all 2^depth entries, so no random index can fall outside
                        // it.
                        for (std::uint32_t entry = 0; entry < (1u << depth); ++entry) {
                            palette.insert(palette.end(), {static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(2 * entry),
                                                           static_cast<std::uint8_t>(3 * entry)});
                            alpha.push_back(static_cast<std::uint8_t>(255 - entry));
                        }
                        png.before = {{"PLTE", palette}, {"tRNS", alpha}};
                    }
                    // The small first letter marks the chunk as ancillary, so a reader that
                    // doesn't use it has to pass over it.
                    png.before.push_back({"tEXt", {'k', 0, 'v'}});
                    EXPECT_EQ(read_rgba(assemble_png(png)), expected_rgba(png));
                }
}

TEST(PngReader, GivesPaletteIndicesAsStored) {
    for (const std::uint8_t depth : std::vector<std::uint8_t>{1, 2, 4, 8})
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + (interlaced ? ", Adam7" : ""));
            RawPng png = random_png(3, depth, interlaced, 13, 11, depth);
            png.before = {{"PLTE", Bytes(3 * (std::size_t{1} << depth), 9)}};
            const Bytes file = assemble_png(png);
            TrickleStream in{file, 5};
            PngReader reader{in};
            reader.read_header();
            reader.read_to_image_data();
            // The palette is counted in bytes, three to an entry: 48 at depth 4.
            EXPECT_EQ(reader.palette().size(), 3u << depth);
            // One byte for each pixel even at depths below 8, where the file packs several into a
            // byte.
            Bytes indices(13 * 11);
            reader.read_image(PngPixels::indices, indices);
            reader.read_to_end();
            // With both ends given, std::equal compares the lengths too. The 8-bit indices are
            // compared by value with the 16-bit samples.
            EXPECT_TRUE(std::equal(indices.begin(), indices.end(), png.samples.begin(), png.samples.end()));
        }
}

TEST(PngReader, AppliesTheTransparentSampleAndTheFirstValidTrns) {
    RawPng grey = random_png(0, 4, false, 8, 8, 5);
    // A tRNS of the wrong length is passed over; the first that fits counts, a later one not.
    grey.before = {{"tRNS", {0, 7, 0}}, {"tRNS", {0, 7}}, {"tRNS", {0, 3}}};
    EXPECT_EQ(read_rgba(assemble_png(grey)), expected_rgba(grey, 7));
    // After the image data it comes too late.
    grey.before.clear();
    // Nothing is transparent now, so the expected pixels are made without a transparent grey.
    grey.after = {{"tRNS", {0, 7}}};
    EXPECT_EQ(read_rgba(assemble_png(grey)), expected_rgba(grey));
}

TEST(PngReader, ReadsNothingPastIend) {
    const RawPng png = random_png(2, 8, true, 5, 5, 9);
    Bytes file = assemble_png(png);
    const std::size_t end = file.size();
    file.insert(file.end(), {'j', 'u', 'n', 'k'});
    // The cap is large, so a reader that asked for more than it needed would be given the trailing
    // bytes and the position would show it.
    TrickleStream in{file, 4096};
    PngReader reader{in};
    reader.read_header();
    reader.read_to_image_data();
    Bytes rgba(5 * 5 * 4);
    reader.read_image(PngPixels::rgba8, rgba);
    reader.read_to_end();
    EXPECT_EQ(in.position(), end);
}

TEST(PngReader, RefusesWhatIsDamagedWithItsFailure) {
    const RawPng grey = random_png(0, 8, false, 4, 4, 3);
    const Bytes good = assemble_png(grey);
    const auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes file = good;
        file.at(at) = value;
        return file;
    };
    // Makes a file of the signature and IHDR alone. Only the top and bottom bytes of the width are
    // set, so a width must have zeros between them, as 4 and 0x80000000 do. The height is always
    // 4.
    const auto header_of = [&](std::uint32_t width, std::uint8_t depth, std::uint8_t colour, std::uint8_t interlace) {
        Bytes data{0, 0, 0, 0, 0, 0, 0, 4, depth, colour, 0, 0, interlace};
        data[0] = static_cast<std::uint8_t>(width >> 24);
        data[3] = static_cast<std::uint8_t>(width);
        Bytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        const Bytes chunk = png_chunk("IHDR", data);
        file.insert(file.end(), chunk.begin(), chunk.end());
        return file;
    };
    const auto built = [](RawPng png) { return assemble_png(png); };
    RawPng paletted_without_plte = random_png(3, 8, false, 2, 2, 4);
    RawPng unknown_critical = grey;
    unknown_critical.before = {{"QQQQ", {}}};
    RawPng plte_after_trns = random_png(3, 8, false, 2, 2, 4);
    // Every pixel uses entry 0, the only one these palettes have, so the order of the chunks is
    // all that is wrong.
    plte_after_trns.samples.assign(4, 0);
    plte_after_trns.before = {{"PLTE", {1, 2, 3}}, {"tRNS", {0}}, {"PLTE", {1, 2, 3}}};
    RawPng bad_filter = grey;
    // The second row names type 5; PNG's filter types end at 4.
    bad_filter.filters = {0, 5};
    RawPng iend_early = grey;
    iend_early.before = {{"IEND", {}}};
    RawPng three_rows = test_support::raw_png(4, 3, 8, 0);
    three_rows.samples.assign(12, 1);
    Bytes cut_data = assemble_png(three_rows);
    // A 4 x 3 image's data under a 4 x 4 header: its IHDR's height byte and CRC redone.
    {
        // The signature takes 8 bytes and the chunk's length and type 8 more, so IHDR's 13 bytes
        // of data run from 16 to 28. Byte 7 of them is the low byte of the height.
        Bytes header_data(cut_data.begin() + 16, cut_data.begin() + 29);
        header_data[7] = 4;
        const Bytes chunk = png_chunk("IHDR", header_data);
        std::copy(chunk.begin(), chunk.end(), cut_data.begin() + 8);
    }
    // The signature, the whole IHDR chunk, then IDAT's length and type: 41. This holds only while
    // no chunk stands between IHDR and the first IDAT, as in the good file.
    constexpr std::size_t first_idat_data = 8 + 25 + 8;
    struct Case {
        const char* name;
        Bytes file;
        PngError error;
        std::string chunk;
    };
    // Offset 7 is the signature's last byte, 12 the first letter of IHDR's type and 29 the first
    // byte of its CRC. The 12 bytes cut from the end are the IEND chunk: length, type and CRC,
    // with no data. An empty chunk name means that the name is not checked.
    const std::vector<Case> cases{
        {"SignatureWrong", with(7, 0x0B), PngError::bad_signature, ""},
        {"NoIhdrFirst", with(12, 'i'), PngError::no_header, ""},
        {"WidthZero", header_of(0, 8, 0, 0), PngError::bad_width, ""},
        {"WidthPast31Bits", header_of(0x80000000, 8, 0, 0), PngError::bad_width, ""},
        {"PaletteOfSixteenBits", header_of(4, 16, 3, 0), PngError::bad_bit_depth, ""},
        {"ColourTypeFive", header_of(4, 8, 5, 0), PngError::bad_colour_type, ""},
        {"InterlaceTwo", header_of(4, 8, 0, 2), PngError::bad_interlace_method, ""},
        {"IhdrCrcWrong", with(29, static_cast<std::uint8_t>(good[29] ^ 1)), PngError::bad_crc, "IHDR"},
        {"IdatDataChanged", with(first_idat_data + 3, static_cast<std::uint8_t>(good[first_idat_data + 3] ^ 0x40)), PngError::bad_crc, "IDAT"},
        {"CutInsideTheImageData", Bytes(good.begin(), good.begin() + first_idat_data + 2), PngError::cut_short, ""},
        {"CutBeforeIend", Bytes(good.begin(), good.end() - 12), PngError::cut_short, ""},
        {"IendNotEmpty", [&] { Bytes f(good.begin(), good.end() - 12); const Bytes e = png_chunk("IEND", {0}); f.insert(f.end(), e.begin(), e.end()); return f; }(),
         PngError::bad_chunk_length, "IEND"},
        {"UnknownCriticalChunk", built(unknown_critical), PngError::unknown_critical_chunk, "QQQQ"},
        {"PalettedWithoutPlte", built(paletted_without_plte), PngError::no_palette, ""},
        {"PlteAfterTrns", built(plte_after_trns), PngError::misplaced_chunk, "PLTE"},
        {"IendBeforeTheImageData", built(iend_early), PngError::misplaced_chunk, "IEND"},
        {"IdatApartFromTheOthers",
         [&] {
             Bytes f(good.begin(), good.end() - 12);
             for (const Bytes& chunk : {png_chunk("tEXt", {'a'}), png_chunk("IDAT", {}), png_chunk("IEND", {})})
                 f.insert(f.end(), chunk.begin(), chunk.end());
             return f;
         }(),
         PngError::misplaced_chunk, "IDAT"},
        {"FilterTypeFive", built(bad_filter), PngError::bad_filter_type, ""},
        {"ImageDataOfTooFewRows", cut_data, PngError::image_data_short, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            read_rgba(c.file);
            ADD_FAILURE() << "read";
        } catch (const PngFailure& failure) {
            EXPECT_EQ(failure.error, c.error);
            if (!c.chunk.empty()) {
                EXPECT_EQ(std::string(failure.chunk.begin(), failure.chunk.end()), c.chunk);
            }
        }
    }
}

TEST(PngReader, RefusesDamagedCompressedData) {
    RawPng grey = random_png(0, 8, false, 30, 30, 8);
    // 30 rows of 31 bytes make 930 before compression, far below this limit, so one IDAT can hold
    // all of the data.
    grey.idat_size = 1 << 16;
    Bytes file = assemble_png(grey);
    // The zlib header's check bits, and then its first block's type, made wrong; the CRC redone.
    constexpr std::size_t data_at = 8 + 25 + 8;
    const std::uint32_t length = std::uint32_t{file[data_at - 8]} << 24 | std::uint32_t{file[data_at - 7]} << 16 |
                                 std::uint32_t{file[data_at - 6]} << 8 | file[data_at - 5];
    for (const std::size_t at : {data_at + 1, data_at + 2}) {
        SCOPED_TRACE(at);
        Bytes damaged = file;
        // The zlib header's two bytes, read as one number, must be a multiple of 31, and flipping
        // the lowest bit breaks that. In the next byte 0xFF sets both bits of the block type,
        // giving the reserved type 3.
        damaged[at] = static_cast<std::uint8_t>(at == data_at + 1 ? damaged[at] ^ 1 : 0xFF);
        const Bytes idat = png_chunk("IDAT", Bytes(damaged.begin() + data_at, damaged.begin() + data_at + length));
        // The new chunk is as long as the old, so it covers it exactly from length field to CRC.
        // With the old CRC left in place the failure would be bad_crc, and the decompressor's own
        // check would go untested.
        std::copy(idat.begin(), idat.end(), damaged.begin() + data_at - 8);
        try {
            read_rgba(damaged);
            ADD_FAILURE() << "read";
        } catch (const PngFailure& failure) {
            EXPECT_EQ(failure.error, PngError::damaged_image_data);
        }
    }
}

}  // namespace
}  // namespace spritegif

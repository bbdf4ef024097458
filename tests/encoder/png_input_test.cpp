// spritegif-encode's PNG input held against libspng, its reader before: on every PNG of the
// fuzz corpora and on PNGs of every colour type, bit depth and interlace with every chunk made
// wrong in turn and the file cut at every chunk, both refuse or both give the same image (but
// for what the own reader does on purpose, see support/png_differential.hpp).

#include "support/png_differential.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "formats/png_file.hpp"
#include "support/corpus_palette.hpp"
#include "support/encoder_images.hpp"
#include "support/png_assembly.hpp"

namespace test_support {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs one PNG through the own reader and through libspng with the same palette, and fails when
// disagreement finds a difference between the two outcomes. With expect_read the own reader must
// also have taken the file, so that two refusals cannot pass for a good read; corpus files and
// damaged or cut ones go in with false, since refusing them is a valid answer. The tests differ in
// where their bytes come from: the corpus folders, libspng's encoder, the project's writer, or a
// RawPng that assemble_png turns into a file. The random generators have fixed seeds, so a failing
// file comes back on the next run as long as the order of the draws is kept.
void expect_agreement(const Bytes& png, const spritegif::Palette& palette, bool expect_read) {
    const PngOutcome own = png_outcome(spritegif::image_reading::read_png, png, palette);
    const PngOutcome reference = png_outcome(read_png_with_spng, png, palette);
    EXPECT_EQ(disagreement(own, reference, png), "");
    if (expect_read) {
        EXPECT_FALSE(own.refused) << own.line;
    }
}

TEST(PngInput, AgreesWithLibspngOnTheFuzzCorpora) {
    const spritegif::Palette palette = test_support::corpus_palette();
    std::size_t pngs = 0;
    // The differential target's inputs begin with a mode byte; the image target's are streams.
    for (const bool differential : {true, false})
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path{FUZZ_DIR} /
                                                                     (differential ? "png_regression" : "image_regression"))) {
            std::ifstream file{entry.path(), std::ios::binary};
            // The empty braces make the end-of-stream iterator, so the whole file is read.
            const Bytes input{std::istreambuf_iterator<char>{file}, {}};
            const Bytes bytes = differential ? png_of_fuzz_input(input) : input;
            // 0x89 is the first byte of the PNG signature; inputs of other formats are passed over
            // and not counted. The test for empty has to come first, because bytes[0] needs a byte
            // to look at.
            if (bytes.empty() || bytes[0] != 0x89) continue;
            SCOPED_TRACE(entry.path().string());
            expect_agreement(bytes, palette, false);
            ++pngs;
        }
    // Without this, folders holding no PNG would let the test pass with nothing compared.
    EXPECT_GT(pngs, 0u);
}

TEST(PngInput, SkipsAncillaryChunksPastWhatLibspngKept) {
    RawPng png = raw_png(2, 2, 8, 0);
    png.samples = {1, 2, 3, 4};
    png.before.assign(1500, {"teXt", {}});
    // The small first letter marks the chunk as ancillary, so a reader may skip it unknown. This
    // one carries 2^24 bytes, 16 MiB, after 1500 empty ones.
    png.after.push_back({"teXt", Bytes(std::size_t{1} << 24, 'x')});
    const Bytes file = assemble_png(png);
    const PngOutcome reference = png_outcome(read_png_with_spng, file, test_support::corpus_palette());
    // Pins that libspng does refuse this file, so the agreement asked for next rests on the
    // exemption in disagreement and not on two equal images.
    EXPECT_TRUE(reference.refused);
    expect_agreement(file, test_support::corpus_palette(), true);
}

// PNGs as other writers make them: libspng's encoder, with its own filters and zlib settings, of
// every kind, and the project's own writer, whose frames come back by index.
TEST(PngInput, AgreesWithLibspngOnPngsOfOtherWriters) {
    const spritegif::Palette palette = test_support::corpus_palette();
    std::mt19937 random{25};
    const std::vector<std::pair<int, std::vector<int>>> kinds{{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const auto& [colour_type, depths] : kinds)
        for (const int depth : depths) {
            SCOPED_TRACE("libspng's encoder: colour type " + std::to_string(colour_type) + ", depth " + std::to_string(depth));
            const std::size_t per_pixel = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
            PngImage image{37, 23, colour_type, depth, {}, {}, {}};
            // Samples below 8 bits take a whole byte each here and 16-bit ones take two: RGB of
            // depth 16 needs 37 * 23 * 3 * 2 = 5106 bytes.
            const std::size_t bytes = 37 * 23 * per_pixel * (depth == 16 ? 2 : 1);
            for (std::size_t k = 0; k < bytes; ++k)
                image.samples.push_back(static_cast<std::uint8_t>(depth < 8 ? random() % (1u << depth) : random()));
            // Gives each index that can be drawn an entry: depth 2 draws 0 to 3 and gets 4
            // entries, 12 bytes.
            if (colour_type == 3) image.palette.assign(palette.begin(), palette.begin() + 3 * (std::ptrdiff_t{1} << depth));
            // The first pixel's grey is the transparent one.
            if (colour_type == 0) image.alpha = depth == 16 ? Bytes{image.samples[0], image.samples[1]} : Bytes{0, image.samples[0]};
            expect_agreement(png_of(image), palette, true);
        }
    spritegif::PngCompressor compressor;
    Bytes raster(64 * 48);
    for (std::uint8_t& index : raster) index = static_cast<std::uint8_t>(random());
    Bytes written;
    spritegif::append_still_png(written, palette, raster, 64, 48, compressor);
    SCOPED_TRACE("the project's writer");
    expect_agreement(written, palette, true);
    EXPECT_TRUE(png_outcome(spritegif::image_reading::read_png, written, palette).by_index);
}

// The chunks of a PNG: the offset of each, up to IEND's.
std::vector<std::size_t> chunk_offsets(const Bytes& png) {
    std::vector<std::size_t> offsets;
    // Starts behind the 8-byte signature and goes on only while a length and a type still fit. The
    // lengths are believed, so this is for whole files, not damaged ones.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        offsets.push_back(at);
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 | std::size_t{png[at + 2]} << 8 | png[at + 3];
        // Length, type and CRC take 4 bytes each around the data: IHDR at 8 with 13 bytes of data
        // puts the next chunk at 33.
        at += 12 + length;
    }
    return offsets;
}

TEST(PngInput, AgreesWithLibspngOnEveryKindWholeDamagedAndCut) {
    struct Kind {
        std::uint8_t colour_type;
        std::vector<std::uint8_t> depths;
    };
    const std::vector<Kind> kinds{{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    const spritegif::Palette palette = test_support::corpus_palette();
    std::mt19937 random{27};
    for (const Kind& kind : kinds)
        for (const std::uint8_t depth : kind.depths)
            for (const bool interlaced : {false, true})
                for (const bool of_the_palette : {false, true}) {
                    // Only colour type 3 has a PLTE to fill from the palette; for the others the
                    // second round would repeat the first.
                    if (of_the_palette && kind.colour_type != 3) continue;
                    SCOPED_TRACE("colour type " + std::to_string(kind.colour_type) + ", depth " + std::to_string(depth) +
                                 (interlaced ? ", Adam7" : "") + (of_the_palette ? ", of the palette" : ""));
                    const std::size_t per_pixel = kind.colour_type == 2 ? 3 : kind.colour_type == 4 ? 2 : kind.colour_type == 6 ? 4 : 1;
                    RawPng png = raw_png(11, 7, depth, kind.colour_type, interlaced);
                    png.filters = {0, 1, 2, 3, 4};
                    png.idat_size = 40;
                    const std::uint32_t top = (1u << depth) - 1;
                    png.samples.resize(11 * 7 * per_pixel);
                    for (std::uint16_t& sample : png.samples) sample = static_cast<std::uint16_t>(random() % (top + 1));
                    // A transparent sample that occurs, for grey and RGB.
                    Bytes transparent;
                    // tRNS stores each sample in two bytes, high byte first, whatever the depth: a
                    // grey of 200 becomes 0, 200, and RGB gives six bytes. Taking the first
                    // pixel's samples makes sure that the colour occurs.
                    for (std::size_t c = 0; c < per_pixel && (kind.colour_type == 0 || kind.colour_type == 2); ++c)
                        transparent.insert(transparent.end(), {static_cast<std::uint8_t>(png.samples[c] >> 8), static_cast<std::uint8_t>(png.samples[c])});
                    if (kind.colour_type == 3) {
                        const std::size_t entries = std::size_t{1} << depth;
                        // The palette's own first entries, to be read by index, or colours of another.
                        Bytes colours = of_the_palette ? Bytes(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(3 * entries)) : Bytes(3 * entries, 0);
                        if (!of_the_palette)
                            for (std::uint8_t& component : colours) component = static_cast<std::uint8_t>(random());
                        png.before.push_back({"PLTE", colours});
                        // For depth 2 and up the list is shorter than the palette, 3 alphas for 4
                        // entries or 129 for 256, so the entries past its end, which PNG takes as
                        // opaque, are covered too.
                        transparent.assign(entries / 2 + 1, 0);
                        for (std::uint8_t& alpha : transparent) alpha = static_cast<std::uint8_t>(random());
                    }
                    if (!transparent.empty()) png.before.push_back({"tRNS", transparent});
                    png.before.push_back({"gAMA", {0, 0, 0xB1, 0x8F}});
                    png.after.push_back({"tEXt", {'k', 0, 'v'}});
                    const Bytes whole = assemble_png(png);
                    expect_agreement(whole, palette, true);
                    for (const std::size_t at : chunk_offsets(whole)) {
                        SCOPED_TRACE("chunk at " + std::to_string(at));
                        // Hits the highest and lowest byte of the length, the first byte of the
                        // type, and then data or CRC, depending on how long the chunk is. For the
                        // empty IEND, 8 and 9 are CRC bytes and 12 is past the file's end, which
                        // the next line skips.
                        for (const std::size_t into : {0u, 3u, 4u, 8u, 9u, 12u}) {
                            if (at + into >= whole.size()) continue;
                            Bytes damaged = whole;
                            // The CRC is left as it was. In the top length byte, 0 becomes 0x41,
                            // which claims more than 1 GiB of data.
                            damaged[at + into] ^= 0x41;
                            expect_agreement(damaged, palette, false);
                        }
                        // Keeps the chunk's length and one byte of its type, so the file ends
                        // inside a chunk header.
                        expect_agreement(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at + 5)), palette, false);
                    }
                }
}

}  // namespace
}  // namespace test_support

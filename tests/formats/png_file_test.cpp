// The PNG format's files read back: libspng decodes every PNG to the frame's indices, the
// palette and index 0 transparent; a strict reading of our own checks every chunk, CRC and
// sequence number of the APNGs and inflates each frame; Pillow shows each APNG frame where it
// stands.

#include "formats/png_file.hpp"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "formats/png_format.hpp"
#include "support/process.hpp"
#include "support/required_programs.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

using spritegif::FrameAnchor;
using spritegif::Picture;
using test_support::Bytes;

const Bytes palette = spritegif::distinct_palette();
std::span<const std::uint8_t, spritegif::palette_size> colours() {
    return std::span<const std::uint8_t, spritegif::palette_size>{palette.data(), spritegif::palette_size};
}

// A picture of the given size whose indices run 1, 2, ... 255, 1, ... row by row.
Picture counting_picture(std::int32_t width, std::int32_t height) {
    Picture picture = spritegif::transparent_picture(width, height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(1 + i % 255);
    return picture;
}

// The picture on a canvas of index 0, its top-left corner at left, top.
Picture on_canvas(const Picture& picture, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    Picture canvas = spritegif::transparent_picture(width, height);
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x)
            canvas.pixels[static_cast<std::size_t>((top + y) * width + left + x)] = picture.at(x, y);
    return canvas;
}

// What libspng makes of a PNG.
struct SpngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes indices;  // top row first
    Bytes palette;
    Bytes alpha;    // the tRNS entries
};

struct ContextFreer {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

void check_spng(int status) {
    if (status != 0) throw std::runtime_error(std::string{"libspng: "} + spng_strerror(status));
}

SpngImage decode_with_spng(const Bytes& png) {
    const std::unique_ptr<spng_ctx, ContextFreer> context{spng_ctx_new(0)};
    spng_ctx* decoder = context.get();
    check_spng(spng_set_png_buffer(decoder, png.data(), png.size()));
    spng_ihdr header{};
    check_spng(spng_get_ihdr(decoder, &header));
    if (header.bit_depth != 8 || header.color_type != SPNG_COLOR_TYPE_INDEXED || header.interlace_method != 0)
        throw std::runtime_error("not an 8-bit paletted PNG without interlace");
    SpngImage image{header.width, header.height, {}, {}, {}};
    std::size_t size = 0;
    check_spng(spng_decoded_image_size(decoder, SPNG_FMT_PNG, &size));
    image.indices.resize(size);
    check_spng(spng_decode_image(decoder, image.indices.data(), size, SPNG_FMT_PNG, 0));
    spng_plte plte{};
    check_spng(spng_get_plte(decoder, &plte));
    for (std::uint32_t i = 0; i < plte.n_entries; ++i)
        image.palette.insert(image.palette.end(), {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
    spng_trns trns{};
    check_spng(spng_get_trns(decoder, &trns));
    image.alpha.assign(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);
    return image;
}

void expect_spng_reads(const Bytes& png, const Picture& picture) {
    const SpngImage image = decode_with_spng(png);
    EXPECT_EQ(image.width, static_cast<std::uint32_t>(picture.width));
    EXPECT_EQ(image.height, static_cast<std::uint32_t>(picture.height));
    EXPECT_EQ(image.indices, picture.pixels);
    EXPECT_EQ(image.palette, palette);
    EXPECT_EQ(image.alpha, Bytes{0});
}

// A PNG or APNG as a strict reader of our own takes it apart. It throws at the first thing that
// is not as png_file.hpp draws it.
struct StrictFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint16_t delay_numerator = 0;
    std::uint16_t delay_denominator = 0;
    std::uint8_t dispose = 0;
    std::uint8_t blend = 0;
    Bytes indices;  // top row first, the filter bytes checked and taken out
};

struct StrictPng {
    std::vector<std::string> chunk_types;  // in file order, IDAT and fdAT once per run
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frame_count = 0;  // acTL's; 0 for a still PNG
    std::uint32_t plays = 0;
    std::vector<StrictFrame> frames;  // the default image alone for a still PNG
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool at_end() const { return position_ == bytes_.size(); }
    std::span<const std::uint8_t> take(std::size_t count) {
        if (count > bytes_.size() - position_) throw std::runtime_error("cut short");
        const auto part = bytes_.subspan(position_, count);
        position_ += count;
        return part;
    }
    std::uint32_t u32() {
        const auto b = take(4);
        return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    }
    std::uint16_t u16() {
        const auto b = take(2);
        return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    }
    std::uint8_t u8() { return take(1)[0]; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

void require(bool condition, const std::string& what) {
    if (!condition) throw std::runtime_error(what);
}

// The rows of a frame's image data: exactly height rows of filter 0 and width indices.
Bytes inflate_rows(const Bytes& image_data, std::uint32_t width, std::uint32_t height) {
    const std::size_t row_size = std::size_t{width} + 1;
    Bytes rows(row_size * height + 1);  // a byte more, to see a stream that is too long
    uLongf length = static_cast<uLongf>(rows.size());
    require(uncompress(rows.data(), &length, image_data.data(), static_cast<uLong>(image_data.size())) == Z_OK,
            "image data is no whole zlib stream");
    require(length == row_size * height, "image data is not height rows of width + 1");
    Bytes indices;
    for (std::size_t row = 0; row < height; ++row) {
        require(rows[row * row_size] == 0, "a row's filter is not none");
        indices.insert(indices.end(), rows.begin() + static_cast<std::ptrdiff_t>(row * row_size + 1),
                       rows.begin() + static_cast<std::ptrdiff_t>((row + 1) * row_size));
    }
    return indices;
}

StrictPng read_strictly(const Bytes& png) {
    static const Bytes signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Reader file{png};
    const auto head = file.take(signature.size());
    require(Bytes(head.begin(), head.end()) == signature, "no PNG signature");

    StrictPng result;
    std::uint32_t next_sequence = 0;
    bool seen_palette = false, seen_transparency = false, seen_animation = false, seen_end = false;
    bool image_data_done = false;
    std::string previous;
    Bytes image_data;  // of the frame being read
    const auto end_frame_data = [&] {
        StrictFrame& frame = result.frames.back();
        frame.indices = inflate_rows(image_data, frame.width, frame.height);
        image_data.clear();
    };
    while (!file.at_end()) {
        require(!seen_end, "chunks after IEND");
        const std::uint32_t length = file.u32();
        const auto typed = file.take(4 + std::size_t{length});
        require(file.u32() == crc32_z(0, typed.data(), typed.size()), "bad CRC");
        const std::string type(typed.begin(), typed.begin() + 4);
        Reader data{typed.subspan(4)};
        require(!previous.empty() || type == "IHDR", "IHDR is not first");
        if (previous == "IDAT" && type != "IDAT") {
            end_frame_data();
            image_data_done = true;
        }
        if (previous == "fdAT" && type != "fdAT") end_frame_data();
        if (type != previous || (type != "IDAT" && type != "fdAT")) result.chunk_types.push_back(type);

        if (type == "IHDR") {
            require(length == 13 && previous.empty(), "IHDR twice or of a wrong length");
            result.width = data.u32();
            result.height = data.u32();
            require(result.width > 0 && result.height > 0, "an empty image");
            for (const int expected : {8, 3, 0, 0, 0}) require(data.u8() == expected, "not 8-bit paletted");
        } else if (type == "acTL") {
            require(!seen_animation && !image_data_done, "acTL twice or after IDAT");
            seen_animation = true;
            result.frame_count = data.u32();
            result.plays = data.u32();
        } else if (type == "PLTE") {
            require(!seen_palette && length == 768 && !image_data_done, "PLTE out of place");
            seen_palette = true;
        } else if (type == "tRNS") {
            require(seen_palette && !seen_transparency && !image_data_done, "tRNS out of place");
            require(length == 1 && data.u8() == 0, "tRNS is not index 0 alone, transparent");
            seen_transparency = true;
        } else if (type == "fcTL") {
            require(seen_animation, "fcTL without acTL");
            require(data.u32() == next_sequence++, "fcTL out of sequence");
            StrictFrame frame;
            frame.width = data.u32();
            frame.height = data.u32();
            frame.left = data.u32();
            frame.top = data.u32();
            frame.delay_numerator = data.u16();
            frame.delay_denominator = data.u16();
            frame.dispose = data.u8();
            frame.blend = data.u8();
            require(frame.width > 0 && frame.height > 0, "an empty frame");
            require(frame.width <= result.width && frame.height <= result.height &&
                        frame.left <= result.width - frame.width && frame.top <= result.height - frame.height,
                    "fcTL beyond the canvas");
            if (result.frames.empty()) {
                require(!image_data_done, "the first fcTL after IDAT");
                require(frame.width == result.width && frame.height == result.height && frame.left == 0 &&
                            frame.top == 0,
                        "the first frame does not cover the canvas");
            } else {
                require(image_data_done && !result.frames.back().indices.empty(), "a later fcTL before its frame's data");
            }
            result.frames.push_back(frame);
        } else if (type == "IDAT") {
            require(seen_palette && seen_transparency, "IDAT before PLTE and tRNS");
            require(!image_data_done, "IDAT chunks apart");
            if (result.frames.empty()) {
                require(!seen_animation, "an APNG's IDAT without fcTL");
                StrictFrame whole;
                whole.width = result.width;
                whole.height = result.height;
                result.frames.push_back(whole);
            }
            require(result.frames.size() == 1, "IDAT is not the first frame");
            image_data.insert(image_data.end(), typed.begin() + 4, typed.end());
        } else if (type == "fdAT") {
            require(image_data_done && result.frames.size() > 1 && result.frames.back().indices.empty(),
                    "fdAT without a later fcTL");
            require(data.u32() == next_sequence++, "fdAT out of sequence");
            image_data.insert(image_data.end(), typed.begin() + 8, typed.end());
        } else if (type == "IEND") {
            require(length == 0, "IEND with data");
            seen_end = true;
        } else {
            throw std::runtime_error("a chunk of another type: " + type);
        }
        previous = type;
    }
    require(seen_end && image_data_done, "no IEND or no IDAT");
    if (seen_animation) require(result.frame_count == result.frames.size(), "acTL's count is not the frames'");
    for (const StrictFrame& frame : result.frames) require(!frame.indices.empty(), "a frame without image data");
    return result;
}

spritegif::FrameView view_of(const Bytes& raster, const Picture& picture) {
    return spritegif::FrameView{raster, picture.width, picture.height};
}

// The APNG of the pictures, made as the routes make it: each frame encoded on its own, then
// added in order.
Bytes animation_of(const std::vector<Picture>& pictures, spritegif::AnimationOptions options) {
    const spritegif::PngFormat format{options};
    const auto encoder = format.new_frame_encoder(colours());
    spritegif::MemorySink sink;
    const auto animation = format.new_animation(colours(), sink);
    for (const Picture& picture : pictures) {
        const Bytes raster = test_support::raster_of(picture);
        animation->add_frame(encoder->encode_animation_frame(view_of(raster, picture)));
    }
    animation->finish();
    return sink.bytes();
}

struct Placed {
    std::int32_t left;
    std::int32_t top;
};

// Where each picture stands on the canvas of the widest and the tallest.
std::vector<Placed> places_of(const std::vector<Picture>& pictures, FrameAnchor anchor, std::int32_t canvas_height) {
    std::vector<Placed> places;
    for (const Picture& picture : pictures)
        places.push_back({0, anchor == FrameAnchor::bottom ? canvas_height - picture.height : 0});
    return places;
}

struct AnimationCase {
    const char* name;
    std::vector<Picture> pictures;
    spritegif::AnimationOptions options;
    std::int32_t canvas_width;
    std::int32_t canvas_height;
};

// Frames of mixed sizes, the first neither the widest nor the tallest, and frames of one size,
// whose first fills the canvas as it is.
std::vector<AnimationCase> animation_cases() {
    const Picture small = spritegif::draw({"ab", "cd"}, "");
    const Picture wide = counting_picture(5, 3);
    const Picture tall = spritegif::draw({"#", "e", "f", "g"}, "#");
    const Picture gem = spritegif::gem_picture();
    return {
        {"mixed sizes on the bottom", {small, wide, tall}, {FrameAnchor::bottom, 20}, 5, 4},
        {"mixed sizes at the top", {small, wide, tall}, {FrameAnchor::top, 20}, 5, 4},
        {"one size, a delay of 7", {gem, gem, spritegif::transparent_picture(9, 7)}, {FrameAnchor::bottom, 7}, 9, 7},
        {"the first the tallest", {tall, wide}, {FrameAnchor::bottom, 20}, 5, 4},
    };
}

TEST(PngFile, StillPngsDecodeToTheirIndicesAndPalette) {
    struct Case {
        const char* name;
        Picture picture;
    };
    const Case cases[] = {
        {"one pixel", spritegif::draw({"#"})},
        {"a gem", spritegif::gem_picture()},
        {"every index", counting_picture(256, 3)},
        {"all transparent", spritegif::transparent_picture(4, 2)},
        {"wider than a GIF holds", counting_picture(70000, 2)},
        {"one column", counting_picture(1, 600)},
    };
    const spritegif::PngFormat format;
    const auto encoder = format.new_frame_encoder(colours());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes raster = test_support::raster_of(c.picture);
        const spritegif::EncodedImage image = encoder->encode_still(view_of(raster, c.picture));
        EXPECT_EQ(image.width, c.picture.width);
        EXPECT_EQ(image.height, c.picture.height);
        expect_spng_reads(image.bytes, c.picture);
        StrictPng strict;
        ASSERT_NO_THROW(strict = read_strictly(image.bytes));
        EXPECT_EQ(strict.chunk_types, (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
        ASSERT_EQ(strict.frames.size(), 1u);
        EXPECT_EQ(strict.frames[0].indices, c.picture.pixels);
    }
}

TEST(PngAnimation, FramesStandOnTheCanvasAsAnchored) {
    for (const AnimationCase& c : animation_cases()) {
        SCOPED_TRACE(c.name);
        const Bytes apng = animation_of(c.pictures, c.options);
        StrictPng strict;
        ASSERT_NO_THROW(strict = read_strictly(apng));
        EXPECT_EQ(strict.width, static_cast<std::uint32_t>(c.canvas_width));
        EXPECT_EQ(strict.height, static_cast<std::uint32_t>(c.canvas_height));
        EXPECT_EQ(strict.plays, 0u);
        std::vector<std::string> order = {"IHDR", "acTL", "PLTE", "tRNS", "fcTL", "IDAT"};
        for (std::size_t k = 1; k < c.pictures.size(); ++k) order.insert(order.end(), {"fcTL", "fdAT"});
        order.push_back("IEND");
        EXPECT_EQ(strict.chunk_types, order);
        ASSERT_EQ(strict.frames.size(), c.pictures.size());

        const std::vector<Placed> places = places_of(c.pictures, c.options.anchor, c.canvas_height);
        for (std::size_t k = 0; k < c.pictures.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const StrictFrame& frame = strict.frames[k];
            const Picture& picture = c.pictures[k];
            EXPECT_EQ(frame.delay_numerator, c.options.delay);
            EXPECT_EQ(frame.delay_denominator, 100);
            EXPECT_EQ(frame.dispose, 1);
            EXPECT_EQ(frame.blend, 0);
            if (k == 0) {
                EXPECT_EQ(frame.indices, on_canvas(picture, places[k].left, places[k].top, c.canvas_width, c.canvas_height).pixels);
                continue;
            }
            EXPECT_EQ(frame.width, static_cast<std::uint32_t>(picture.width));
            EXPECT_EQ(frame.height, static_cast<std::uint32_t>(picture.height));
            EXPECT_EQ(frame.left, static_cast<std::uint32_t>(places[k].left));
            EXPECT_EQ(frame.top, static_cast<std::uint32_t>(places[k].top));
            EXPECT_EQ(frame.indices, picture.pixels);
        }
        // A reader that knows no APNG shows the first frame on the canvas.
        expect_spng_reads(apng, on_canvas(c.pictures[0], places[0].left, places[0].top, c.canvas_width, c.canvas_height));
    }
}

TEST(PngAnimation, OneFrameIsAStillPngAndNoFramesNothing) {
    const Picture gem = spritegif::gem_picture();
    const Bytes raster = test_support::raster_of(gem);
    const spritegif::PngFormat format{{FrameAnchor::bottom, 7}};
    const auto encoder = format.new_frame_encoder(colours());
    EXPECT_EQ(animation_of({gem}, {FrameAnchor::bottom, 7}), encoder->encode_still(view_of(raster, gem)).bytes);
    EXPECT_TRUE(animation_of({}, {}).empty());
}

TEST(PngFormat, FramesWithoutRowsAreRefusedAndWideOnesTaken) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        spritegif::FrameRefusal refusal;
    };
    const Case cases[] = {
        {"one pixel", 1, 1, spritegif::FrameRefusal::none},
        {"wider than a GIF holds", 70000, 1, spritegif::FrameRefusal::none},
        {"taller than a GIF holds", 1, 70000, spritegif::FrameRefusal::none},
        {"no rows", 10, 0, spritegif::FrameRefusal::has_no_rows},
        {"no columns", 0, 10, spritegif::FrameRefusal::has_no_rows},
    };
    const spritegif::PngFormat format;
    EXPECT_EQ(format.extension(), ".png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format.check_frame(c.width, c.height), c.refusal);
    }
}

// Each frame as Pillow shows it: the canvas, cleared where the frame before stood, with this
// frame at its place; for frames that all dispose to the background, the frame on a canvas of 0.
class PngPillow : public ::testing::Test {
protected:
    void SetUp() override {
        const test_support::ScratchDirectory capture;
        const test_support::RunResult result =
            test_support::run_process({PILLOW_PYTHON, "-c", "import PIL"}, {}, capture.path(), capture / "out");
        test_support::require_programs(result.exit_status == 0, "Pillow (python3-pil) for " PILLOW_PYTHON);
    }
};

TEST_F(PngPillow, ReadsEachFrameWhereItStands) {
    for (const AnimationCase& c : animation_cases()) {
        SCOPED_TRACE(c.name);
        const test_support::ScratchDirectory dir;
        test_support::write_file(dir / "animation.png", animation_of(c.pictures, c.options));
        const test_support::RunResult result = test_support::run_process(
            {PILLOW_PYTHON, PILLOW_FRAMES_SCRIPT, (dir / "animation.png").string()}, {}, dir.path(), dir / "frames");
        ASSERT_EQ(result.exit_status, 0) << result.standard_error;

        std::istringstream frames{test_support::read_text(dir / "frames")};
        const std::vector<Placed> places = places_of(c.pictures, c.options.anchor, c.canvas_height);
        for (std::size_t k = 0; k < c.pictures.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            std::int32_t width = 0, height = 0;
            std::string mode, hex;
            ASSERT_TRUE(frames >> width >> height >> mode >> hex);
            EXPECT_EQ(width, c.canvas_width);
            EXPECT_EQ(height, c.canvas_height);
            EXPECT_EQ(mode, "P");
            Bytes indices;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                indices.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            EXPECT_EQ(indices, on_canvas(c.pictures[k], places[k].left, places[k].top, c.canvas_width, c.canvas_height).pixels);
        }
        std::string rest;
        EXPECT_FALSE(frames >> rest) << "more frames than added";
    }
}

}  // namespace

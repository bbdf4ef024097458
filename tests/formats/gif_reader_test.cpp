// The core's GIF reader: pictures of every minimum code size, with full tables cleared or kept,
// interlaced or not, come back index for index; and on every GIF of the fuzz corpora and those
// that spritegif and the machine's tools write it reads what giflib's DGifSlurp reads.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_stream.hpp"
#include "formats/gif_reader.hpp"
#include "support/gif_comparison.hpp"
#include "support/run_spritegif.hpp"

namespace {

using test_support::Bytes;

constexpr std::uint32_t widest_code = 12;
constexpr std::uint32_t table_size = 1u << widest_code;

// LZW data of the indices at the minimum code size, each code as wide as a decoder reads it.
// Once the table is full, a clear code follows where clear_when_full, and otherwise the table
// stays as it is and the codes 12 bits wide (a deferred clear).
Bytes lzw_data(const Bytes& indices, std::uint32_t code_size, bool clear_when_full) {
    const std::uint32_t clear = 1u << code_size;
    const std::uint32_t end = clear + 1;
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> table;
    std::uint32_t next = end + 1;
    std::uint32_t width = code_size + 1;
    Bytes packed;
    std::uint32_t bits = 0;
    std::uint32_t count = 0;
    const auto put = [&](std::uint32_t code) {
        bits |= code << count;
        for (count += width; count >= 8; count -= 8, bits >>= 8) packed.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    };
    put(clear);
    std::optional<std::uint32_t> string;
    for (const std::uint8_t index : indices) {
        if (!string) {
            string = index;
            continue;
        }
        if (const auto found = table.find({*string, index}); found != table.end()) {
            string = found->second;
            continue;
        }
        put(*string);
        if (next < table_size) {
            table[{*string, index}] = next++;
            if (next > 1u << width && width < widest_code) ++width;
        } else if (clear_when_full) {
            put(clear);
            table.clear();
            next = end + 1;
            width = code_size + 1;
        }
        string = index;
    }
    if (string) put(*string);
    put(end);
    if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    Bytes data{static_cast<std::uint8_t>(code_size)};
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t size = std::min<std::size_t>(255, packed.size() - at);
        data.push_back(static_cast<std::uint8_t>(size));
        data.insert(data.end(), packed.begin() + static_cast<std::ptrdiff_t>(at), packed.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    data.push_back(0);
    return data;
}

// A GIF of one frame that fills its screen, a global colour table of 2^(code size) entries (2
// at least), a graphic control that makes the last index transparent.
Bytes gif_of_frame(int width, int height, const Bytes& indices, std::uint32_t code_size, bool clear_when_full, bool interlaced) {
    Bytes stored;
    if (interlaced) {
        for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < height; y += step)
                stored.insert(stored.end(), indices.begin() + y * width, indices.begin() + (y + 1) * width);
    } else {
        stored = indices;
    }
    const std::uint32_t table_bits = std::max<std::uint32_t>(code_size, 1) - 1;
    const auto entries = std::size_t{2} << table_bits;
    const auto low = [](int value) { return static_cast<std::uint8_t>(value & 0xFF); };
    const auto high = [](int value) { return static_cast<std::uint8_t>(value >> 8); };
    Bytes gif{'G', 'I', 'F', '8', '9', 'a', low(width), high(width), low(height), high(height),
              static_cast<std::uint8_t>(0x80 | table_bits), 0, 0};
    for (std::size_t entry = 0; entry < entries; ++entry)
        gif.insert(gif.end(), {static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(3 * entry), static_cast<std::uint8_t>(7 * entry)});
    gif.insert(gif.end(), {0x21, 0xF9, 4, 0x09, 20, 0, static_cast<std::uint8_t>(entries - 1), 0});
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, low(width), high(width), low(height), high(height),
                           static_cast<std::uint8_t>(interlaced ? 0x40 : 0)});
    const Bytes data = lzw_data(stored, code_size, clear_when_full);
    gif.insert(gif.end(), data.begin(), data.end());
    gif.push_back(0x3B);
    return gif;
}

struct Decoded {
    spritegif::GifImage image;
    Bytes indices;
};

std::vector<Decoded> decode(const Bytes& gif) {
    spritegif::MemoryStream stream{gif};
    spritegif::GifReader reader{stream};
    std::vector<Decoded> frames;
    while (reader.next_image()) {
        Decoded frame{reader.read_image(), {}};
        frame.indices.resize(std::size_t{frame.image.width} * frame.image.height);
        Bytes row(frame.image.width);
        for (int rows = 0; rows < frame.image.height; ++rows) {
            const std::uint16_t y = reader.read_row(row);
            std::copy(row.begin(), row.end(), frame.indices.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * row.size()));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

TEST(GifReader, EveryCodeSizeWithFullTablesClearedOrKeptComesBackIndexForIndex) {
    // Enough pixels of noise to fill the table several times at 8 bits; runs at the smaller
    // sizes give long strings and codes read just as they are added.
    constexpr int width = 203, height = 149;
    std::uint32_t seed = 12345;
    for (std::uint32_t code_size = 0; code_size <= spritegif::gif_largest_code_size; ++code_size) {
        Bytes indices(static_cast<std::size_t>(width * height));
        const std::uint32_t symbols = 1u << code_size;
        std::uint8_t previous = 0;
        for (std::uint8_t& index : indices) {
            seed = seed * 1103515245 + 12345;
            // One pixel in four repeats the one before it.
            if (seed >> 30 != 0) previous = static_cast<std::uint8_t>((seed >> 16) % symbols);
            index = previous;
        }
        for (const bool clear_when_full : {true, false})
            for (const bool interlaced : {false, true}) {
                SCOPED_TRACE("code size " + std::to_string(code_size) + (clear_when_full ? ", cleared" : ", kept") +
                             (interlaced ? ", interlaced" : ""));
                const Bytes gif = gif_of_frame(width, height, indices, code_size, clear_when_full, interlaced);
                const std::vector<Decoded> frames = decode(gif);
                ASSERT_EQ(frames.size(), 1u);
                EXPECT_EQ(frames[0].image.interlaced, interlaced);
                ASSERT_TRUE(frames[0].image.control.transparent);
                EXPECT_EQ(*frames[0].image.control.transparent, std::max<std::uint32_t>(2, symbols) - 1);
                EXPECT_EQ(frames[0].image.control.delay, 20);
                EXPECT_TRUE(frames[0].indices == indices);
                EXPECT_EQ(test_support::gif_reader_difference(gif), "");
            }
    }
}

// Damaged data fail as giflib fails on them, and where giflib reads a picture out of them, the
// reader reads the same one.
TEST(GifReader, DamagedDataFailOrReadAsGiflibReadsThem) {
    const Bytes picture = [] {
        Bytes indices(40 * 30);
        for (std::size_t k = 0; k < indices.size(); ++k) indices[k] = static_cast<std::uint8_t>(k % 7 * (k % 5) % 16);
        return indices;
    }();
    const Bytes gif = gif_of_frame(40, 30, picture, 4, true, false);
    constexpr std::size_t data_start = 13 + 48 + 8 + 10 + 1;
    std::size_t failed = 0;
    for (std::size_t at = data_start; at < gif.size(); ++at)
        for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(gif[at] ^ 0x10)}) {
            Bytes damaged = gif;
            damaged[at] = value;
            SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
            EXPECT_EQ(test_support::gif_reader_difference(damaged), "");
            try {
                decode(damaged);
            } catch (const spritegif::GifReadFailure&) {
                ++failed;
            }
        }
    EXPECT_GT(failed, 0u);
}

TEST(GifReader, FailuresSayWhichAndTheByte) {
    const Bytes good = gif_of_frame(3, 2, {1, 0, 1, 0, 1, 1}, 2, true, false);
    const auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    constexpr std::size_t record = 13 + 12;              // the graphic control's introducer
    constexpr std::size_t code_size = record + 8 + 10;  // the image's minimum code size
    struct Case {
        const char* name;
        Bytes gif;
        spritegif::GifReadError error;
        std::uint8_t byte;
    };
    const Case cases[] = {
        {"NotAGif", with(2, 'X'), spritegif::GifReadError::not_a_gif, 0},
        {"HeaderCutShort", Bytes(good.begin(), good.begin() + 5), spritegif::GifReadError::cut_short, 0},
        {"NoTrailer", Bytes(good.begin(), good.end() - 1), spritegif::GifReadError::cut_short, 0},
        {"UnknownRecord", with(record, 0x2B), spritegif::GifReadError::unknown_record, 0x2B},
        {"CodeSizeOverEight", with(code_size, 9), spritegif::GifReadError::code_size_too_big, 9},
        {"DataEndBeforeTheLastPixel", [&] {
             Bytes bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(code_size + 1));
             bytes.insert(bytes.end(), {1, 0x04, 0, 0x3B});  // a clear code, then the end of the data
             return bytes;
         }(), spritegif::GifReadError::data_cut_short, 0},
        {"EndCodeBeforeTheLastPixel", [&] {
             Bytes bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(code_size + 1));
             bytes.insert(bytes.end(), {1, 0x2C, 0, 0x3B});  // clear, end: 100 101 in 3 bits
             return bytes;
         }(), spritegif::GifReadError::data_cut_short, 0},
        {"CodeNotYetInTheTable", [&] {
             Bytes bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(code_size + 1));
             bytes.insert(bytes.end(), {1, 0x34, 0, 0x3B});  // clear, then code 6 with nothing before it
             return bytes;
         }(), spritegif::GifReadError::damaged_data, 0},
        {"StringThroughACodeNotInTheTable", [&] {
             Bytes bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(code_size + 1));
             // clear, 1, 7 (beyond the next free code 6, read as 1 2), 7 (now the next free
             // code, whose string would lead through code 7, which is not in the table)
             bytes.insert(bytes.end(), {2, 0xCC, 0x0F, 0, 0x3B});
             return bytes;
         }(), spritegif::GifReadError::damaged_data, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            decode(c.gif);
            ADD_FAILURE() << "read";
        } catch (const spritegif::GifReadFailure& failure) {
            EXPECT_EQ(failure.error, c.error);
            EXPECT_EQ(failure.byte, c.byte);
        }
        EXPECT_EQ(test_support::gif_reader_difference(c.gif), "");
    }
}

// Every GIF at hand: the fuzz corpora, and what spritegif -i and -a make of the samples, as
// giflib and gifsicle pass them on.
TEST(GifReader, ReadsWhatGiflibReadsOfEveryGifAtHand) {
    std::vector<std::pair<std::string, Bytes>> gifs;
    for (const char* corpus : {FUZZ_DIR "/gif_regression", FUZZ_DIR "/image_regression"})
        for (const auto& entry : std::filesystem::directory_iterator(corpus))
            if (entry.path().filename().string().find("png") == std::string::npos)
                gifs.emplace_back(entry.path().filename().string(), test_support::read_file(entry.path()));
    const test_support::ScratchDirectory dir;
    ASSERT_EQ(std::system(("'" MAKE_SAMPLES_BINARY "' '" + dir.path().string() + "' >/dev/null").c_str()), 0);
    for (const char* mode : {"-i", "-a"}) {
        const auto result = test_support::run_spritegif({mode, "-q", "cow", "sample.pal", "gems.cow"}, dir.path());
        ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    }
    std::size_t made = 0;
    for (const std::string& name : dir.files())
        if (name.ends_with(".gif")) {
            gifs.emplace_back(name, test_support::read_file(dir / name));
            ++made;
        }
    ASSERT_GT(made, 1u);
    // gifsicle rewrites an animation with every code size its colours need, interlaced and
    // optimised to the pixels that change.
    if (test_support::program_available("gifsicle")) {
        const std::string animation = (dir / "gems_000.gif").string();
        for (const std::string options : {"--interlace", "-O2 --colors 4", "--colors 2 --interlace", "-O3 --colors 16"}) {
            const std::string out = (dir / ("gifsicle" + std::to_string(made++))).string();
            ASSERT_EQ(std::system(("gifsicle " + options + " '" + animation + "' > '" + out + "'").c_str()), 0) << options;
            gifs.emplace_back("gifsicle " + options, test_support::read_file(out));
        }
    }
    for (const auto& [name, gif] : gifs) {
        SCOPED_TRACE(name);
        EXPECT_EQ(test_support::gif_reader_difference(gif), "");
    }
}

}  // namespace

/*
 * Turns PNG bytes into indices, palettes and frames that tests can compare, by three separate
 * routes. decode_with_spng hands the buffer to libspng, while pillow_frames runs a Python script
 * on a file and parses the text it leaves. read_strictly walks the chunks with a Reader, gathers
 * the image data of one frame at a time and passes each finished run to inflate_rows. Its checks
 * depend on what came before: the previous chunk's type, the seen flags and the last frame in the
 * result decide whether the next chunk may stand where it does.
 */
#include "support/png_reading.hpp"

#include <spng.h>
#include <zlib.h>

#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>

#include "support/process.hpp"
#include "support/sprite_folder.hpp"

namespace test_support {

namespace {

using Bytes = PngBytes;

struct ContextFreer {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// Every non-zero status throws, and that includes the one libspng gives for a chunk that is
// absent.
void check_spng(int status) {
    if (status != 0) throw std::runtime_error(std::string{"libspng: "} + spng_strerror(status));
}

}  // namespace

SpngImage decode_with_spng(const Bytes& png) {
    const std::unique_ptr<spng_ctx, ContextFreer> context{spng_ctx_new(0)};
    spng_ctx* decoder = context.get();
    check_spng(spng_set_png_buffer(decoder, png.data(), png.size()));
    spng_ihdr header{};
    check_spng(spng_get_ihdr(decoder, &header));
    if (header.bit_depth != 8 || header.color_type != SPNG_COLOR_TYPE_INDEXED || header.interlace_method != 0)
        throw std::runtime_error("not an 8-bit paletted PNG without interlace");
    SpngImage image{header.width, header.height, {}, {}, {}};
    // At 8 bits paletted, SPNG_FMT_PNG gives one byte a pixel without filter bytes, so the decoded
    // buffer is the indices themselves.
    std::size_t size = 0;
    check_spng(spng_decoded_image_size(decoder, SPNG_FMT_PNG, &size));
    image.indices.resize(size);
    check_spng(spng_decode_image(decoder, image.indices.data(), size, SPNG_FMT_PNG, 0));
    spng_plte plte{};
    check_spng(spng_get_plte(decoder, &plte));
    for (std::uint32_t i = 0; i < plte.n_entries; ++i)
        image.palette.insert(image.palette.end(), {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
    spng_trns trns{};
    // A PNG without tRNS is refused here, as the missing chunk is a non-zero status. The alpha
    // list may be shorter than the palette.
    check_spng(spng_get_trns(decoder, &trns));
    image.alpha.assign(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);
    return image;
}


namespace {

// A cursor over big-endian bytes it does not own: they must outlive it. Each read goes through
// take, so running past the end throws instead of reading on.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool at_end() const { return position_ == bytes_.size(); }
    std::span<const std::uint8_t> take(std::size_t count) {
        // position_ never exceeds the size, so the subtraction cannot wrap, whereas position_ +
        // count could for a huge count.
        if (count > bytes_.size() - position_) throw std::runtime_error("cut short");
        const auto part = bytes_.subspan(position_, count);
        position_ += count;
        return part;
    }
    std::uint32_t u32() {
        const auto b = take(4);
        // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would
        // not fit an int. Bytes 0, 0, 1, 2 give 258.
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
    // uncompress sets length to what it wrote. For 3 x 2 pixels a row is 4 bytes and the buffer 9:
    // a right stream gives 8, one of 9 bytes fails the length check below, and a longer one fails
    // here.
    require(uncompress(rows.data(), &length, image_data.data(), static_cast<uLong>(image_data.size())) == Z_OK,
            "image data is no whole zlib stream");
    require(length == row_size * height, "image data is not height rows of width + 1");
    Bytes indices;
    for (std::size_t row = 0; row < height; ++row) {
        // With filter 0 the stored bytes are the indices, so the rows can be copied without
        // undoing any filter.
        require(rows[row * row_size] == 0, "a row's filter is not none");
        indices.insert(indices.end(), rows.begin() + static_cast<std::ptrdiff_t>(row * row_size + 1),
                       rows.begin() + static_cast<std::ptrdiff_t>((row + 1) * row_size));
    }
    return indices;
}

}  // namespace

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
    // Inflates the gathered data at the size of the last frame, so it must run before another
    // frame is pushed. Clearing the buffer keeps the next frame's data apart.
    const auto end_frame_data = [&] {
        StrictFrame& frame = result.frames.back();
        frame.indices = inflate_rows(image_data, frame.width, frame.height);
        image_data.clear();
    };
    while (!file.at_end()) {
        require(!seen_end, "chunks after IEND");
        const std::uint32_t length = file.u32();
        // Type and data are taken together because the CRC covers both, but not the length.
        const auto typed = file.take(4 + std::size_t{length});
        require(file.u32() == crc32_z(0, typed.data(), typed.size()), "bad CRC");
        const std::string type(typed.begin(), typed.begin() + 4);
        Reader data{typed.subspan(4)};
        require(!previous.empty() || type == "IHDR", "IHDR is not first");
        // A run of IDATs ends only when another type appears. It is closed before that chunk is
        // handled, as an fcTL would push a new last frame.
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
            // Bit depth 8, colour type 3, then compression, filter and interlace methods, each 0.
            for (const int expected : {8, 3, 0, 0, 0}) require(data.u8() == expected, "not 8-bit paletted");
        } else if (type == "acTL") {
            require(!seen_animation && !image_data_done, "acTL twice or after IDAT");
            seen_animation = true;
            result.frame_count = data.u32();
            result.plays = data.u32();
        } else if (type == "PLTE") {
            // 768 bytes are 256 entries of three, so a shorter palette is refused.
            require(!seen_palette && length == 768 && !image_data_done, "PLTE out of place");
            seen_palette = true;
        } else if (type == "tRNS") {
            require(seen_palette && !seen_transparency && !image_data_done, "tRNS out of place");
            require(length == 1 && data.u8() == 0, "tRNS is not index 0 alone, transparent");
            seen_transparency = true;
        } else if (type == "fcTL") {
            require(seen_animation, "fcTL without acTL");
            // fcTL and fdAT share one counter: fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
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
            // The sizes are compared first so that the unsigned subtractions cannot wrap. On a
            // canvas 10 wide, a frame 4 wide may start at 6 at most.
            require(frame.width <= result.width && frame.height <= result.height &&
                        frame.left <= result.width - frame.width && frame.top <= result.height - frame.height,
                    "fcTL beyond the canvas");
            if (result.frames.empty()) {
                require(!image_data_done, "the first fcTL after IDAT");
                require(frame.width == result.width && frame.height == result.height && frame.left == 0 &&
                            frame.top == 0,
                        "the first frame does not cover the canvas");
            } else {
                // The previous frame has indices only once its data run was closed, so two fcTLs
                // in a row are refused.
                require(image_data_done && !result.frames.back().indices.empty(), "a later fcTL before its frame's data");
            }
            result.frames.push_back(frame);
        } else if (type == "IDAT") {
            require(seen_palette && seen_transparency, "IDAT before PLTE and tRNS");
            require(!image_data_done, "IDAT chunks apart");
            // A still PNG has no fcTL to make its frame, so the first IDAT makes one of the whole
            // canvas; later IDATs of the run find it there.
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
            // Indices stay empty until the run ends, so several fdATs in a row may fill one frame,
            // but a second run for it is refused.
            require(image_data_done && result.frames.size() > 1 && result.frames.back().indices.empty(),
                    "fdAT without a later fcTL");
            require(data.u32() == next_sequence++, "fdAT out of sequence");
            // Skips the type and the sequence number. The u32 read above has already thrown if the
            // data were shorter than four bytes.
            image_data.insert(image_data.end(), typed.begin() + 8, typed.end());
        } else if (type == "IEND") {
            require(length == 0, "IEND with data");
            seen_end = true;
        } else {
            throw std::runtime_error("a chunk of another type: " + type);
        }
        previous = type;
    }
    // image_data_done is set by the chunk after the IDATs, so with IEND seen the last run has been
    // inflated too.
    require(seen_end && image_data_done, "no IEND or no IDAT");
    if (seen_animation) require(result.frame_count == result.frames.size(), "acTL's count is not the frames'");
    // Catches a last fcTL that no fdAT followed.
    for (const StrictFrame& frame : result.frames) require(!frame.indices.empty(), "a frame without image data");
    return result;
}


// Tries the import in a Python process of its own and goes by the exit status alone.
bool pillow_available() {
    const ScratchDirectory capture;
    return run_process({PILLOW_PYTHON, "-c", "import PIL"}, {}, capture.path(), capture / "out").exit_status == 0;
}

std::vector<PillowFrame> pillow_frames(const std::filesystem::path& png) {
    const ScratchDirectory dir;
    const RunResult result =
        run_process({PILLOW_PYTHON, PILLOW_FRAMES_SCRIPT, png.string()}, {}, dir.path(), dir / "frames");
    if (result.exit_status != 0) throw std::runtime_error("Pillow: " + result.standard_error);
    std::istringstream lines{read_text(dir / "frames")};
    std::vector<PillowFrame> frames;
    PillowFrame frame;
    std::string hex;
    // Four fields a frame, parted by white space: width, height, mode and the pixels in hex.
    // Reading stops at the first frame that lacks one.
    while (lines >> frame.width >> frame.height >> frame.mode >> hex) {
        frame.indices.clear();
        // Two digits make a byte: "0a1f" gives 10 and 31. An odd last digit is left out, and stoi
        // throws where a pair does not start with a hex digit.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            frame.indices.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        frames.push_back(frame);
    }
    return frames;
}

}  // namespace test_support

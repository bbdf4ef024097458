// The encoding part of a conversion's floor: decodes a sprite file's frames into memory once,
// then encodes all of them on one thread, pass after pass, as -i makes them (a still GIF each)
// or as -a does (each group one animation; a group of one frame a still GIF), one encoder and
// one output buffer kept throughout. Prints the median seconds of a pass and the GIF bytes that
// a pass makes; the decoding and the reading of the file are not timed.
//
//   encode_frames [-a] [--passes N] cel|cow|cl2 SPRITE

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string_view>
#include <vector>

#include "core/byte_source.hpp"
#include "core/palette.hpp"
#include "core/walk.hpp"
#include "formats/gif_file.hpp"
#include "formats/gif_lzw.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Frame {
    std::int32_t group;
    Bytes raster;  // width x height places, bottom row first
    std::int32_t width;
    std::int32_t height;
};

// Keeps a copy of every frame a GIF holds.
class KeptFrames final : public spritegif::FrameSink {
public:
    spritegif::WalkStep frame(std::int32_t group, std::int32_t, const spritegif::DecodedFrame& frame) override {
        if (spritegif::check_gif_frame(frame.width, frame.height) == spritegif::GifStatus::ok) {
            const auto places = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
            frames.push_back({group, Bytes(frame.raster.begin(), frame.raster.begin() + static_cast<std::ptrdiff_t>(places)),
                              frame.width, frame.height});
        }
        return spritegif::WalkStep::go_on;
    }
    std::vector<Frame> frames;
};

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr, "usage: %s [-a] [--passes N] cel|cow|cl2 SPRITE\n", program);
    std::exit(2);
}

// One pass: the GIF bytes made.
std::size_t encode_all(const std::vector<Frame>& frames, bool animate, spritegif::LzwEncoder& encoder, Bytes& out) {
    const spritegif::Palette palette{};
    std::size_t bytes = 0;
    for (std::size_t first = 0; first < frames.size();) {
        // An animation's frames: its group's; each frame alone for -i.
        std::size_t end = first + 1;
        while (animate && end < frames.size() && frames[end].group == frames[first].group) ++end;
        out.clear();
        if (end - first == 1) {
            const Frame& frame = frames[first];
            static_cast<void>(spritegif::append_still_gif(out, palette, frame.raster, frame.width, frame.height, encoder));
        } else {
            std::uint16_t widest = 0;
            std::uint16_t tallest = 0;
            for (std::size_t k = first; k < end; ++k) {
                widest = std::max(widest, static_cast<std::uint16_t>(frames[k].width));
                tallest = std::max(tallest, static_cast<std::uint16_t>(frames[k].height));
            }
            spritegif::append_gif_header(out, widest, tallest, palette, spritegif::gif_every_index);
            spritegif::append_loop_extension(out);
            for (std::size_t k = first; k < end; ++k) {
                spritegif::append_graphic_control(out, spritegif::GifDisposal::restore_background, 20);
                static_cast<void>(spritegif::append_image(out, frames[k].raster, frames[k].width, frames[k].height, encoder));
            }
            spritegif::append_trailer(out);
        }
        bytes += out.size();
        first = end;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    bool animate = false;
    int passes = 7;
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        const std::string_view option = argv[at];
        if (option == "-a") {
            animate = true;
        } else if (option == "--passes" && at + 1 < argc) {
            passes = std::max(1, std::atoi(argv[++at]));
        } else {
            usage(argv[0]);
        }
    }
    if (argc - at != 2) usage(argv[0]);
    const std::string_view type = argv[at];
    spritegif::Layout layout{};
    if (type == "cel") {
        layout = spritegif::Layout::cel;
    } else if (type == "cow") {
        layout = spritegif::Layout::cow;
    } else if (type == "cl2") {
        layout = spritegif::Layout::cl2;
    } else {
        usage(argv[0]);
    }
    std::ifstream file(argv[at + 1], std::ios::binary | std::ios::ate);
    Bytes sprite(file ? static_cast<std::size_t>(file.tellg()) : 0);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(sprite.data()), static_cast<std::streamsize>(sprite.size()));
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[at + 1]);
        return 1;
    }

    spritegif::MemorySource source(sprite);
    spritegif::SpriteStream stream(source);
    const auto buffers = spritegif::FrameBuffers::allocate();
    KeptFrames kept;
    try {
        spritegif::walk_frames(layout, stream, *buffers, kept);
    } catch (const spritegif::DecodeFailure&) {
        std::fprintf(stderr, "%s does not decode whole; the frames before the failure are encoded\n", argv[at + 1]);
    }

    spritegif::LzwEncoder encoder;
    Bytes out;
    std::size_t bytes = encode_all(kept.frames, animate, encoder, out);  // warms the caches and the buffer
    std::vector<double> seconds;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        bytes = encode_all(kept.frames, animate, encoder, out);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.6f %zu\n", seconds[seconds.size() / 2], bytes);
    return 0;
}

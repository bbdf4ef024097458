#pragma once

// What the programs ask of an image format: a frame of palette indices made into an encoded
// still image, and frames, encoded one by one, built into an animation. A format works on bytes
// and hands back plain values: it opens no file, starts no thread and writes no message. Which
// names the files get, when they are written and what a refusal reads like is the programs'.
//
// Encoding is split so that frames can be encoded on several threads while one thread builds:
//   FrameEncoder    per-thread state (a string table, a compressor), made by the format for each
//                   thread that encodes, used for one frame at a time
//   AnimationWriter one per animation, on one thread, fed the encoded frames in order; it writes
//                   into a ByteSink as it goes, so a sink that is a file needs no animation in
//                   memory, and it writes again the few bytes (sizes, counts) known only at the end

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/palette.hpp"

namespace spritegif {

// A frame as the decoder leaves it: width x height palette indices, row 0 at the bottom.
struct FrameView {
    std::span<const std::uint8_t> raster;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// An encoded frame: a whole still file, or a frame's part of an animation, with its size.
struct EncodedImage {
    std::vector<std::uint8_t> bytes;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Why a format takes no frame of a size; checked before the frame is encoded.
enum class FrameRefusal {
    none,
    too_big,      // a side over what the format stores
    has_no_rows,  // a height (or width) below 1
};

// Where a frame of an animation stands on the canvas (as wide as its widest, as tall as its
// tallest frame): its bottom-left corner at the canvas's bottom-left, as a sprite's frames are
// drawn upward from there and stand on one baseline, or its top-left at the top-left.
enum class FrameAnchor { bottom, top };

struct AnimationOptions {
    FrameAnchor anchor = FrameAnchor::bottom;
    std::uint16_t delay = 20;  // hundredths of a second a frame
};

// Where an animation's bytes go: appended in order, and bytes already appended written again in
// their place once they are known.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void append(std::span<const std::uint8_t> bytes) = 0;
    virtual void overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    virtual std::uint64_t size() const = 0;
};

// A sink that keeps the bytes.
class MemorySink final : public ByteSink {
public:
    void append(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    // Only bytes already appended: anything past them is the writer's fault.
    void overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset)
            throw std::out_of_range("overwrite past the bytes appended");
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    std::uint64_t size() const override { return bytes_.size(); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// One thread's encoder, reused for every frame it encodes. Frames are ones the format's
// check_frame took. Each encoding replaces what `into` held, in the storage it has, so that an
// image kept for the next frame costs no allocation once it has grown to the frames' size.
class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;
    // The whole file of a still image of the frame.
    virtual void encode_still(const FrameView& frame, EncodedImage& into) = 0;
    // The frame as an AnimationWriter of the same format takes it.
    virtual void encode_animation_frame(const FrameView& frame, EncodedImage& into) = 0;

    EncodedImage encode_still(const FrameView& frame) {
        EncodedImage image;
        encode_still(frame, image);
        return image;
    }
    EncodedImage encode_animation_frame(const FrameView& frame) {
        EncodedImage image;
        encode_animation_frame(frame, image);
        return image;
    }
};

// An animation, its frames added in order. An animation of one frame is written as a still
// image; one of no frames writes nothing at all, so that no file need be made for it.
class AnimationWriter {
public:
    virtual ~AnimationWriter() = default;
    // A frame made by encode_animation_frame.
    virtual void add_frame(const EncodedImage& frame) = 0;
    virtual std::int32_t frame_count() const = 0;
    // Writes what is still held and the end, and sets what only the end tells.
    virtual void finish() = 0;
};

class ImageFormat {
public:
    virtual ~ImageFormat() = default;
    // The files' extension, ".gif".
    virtual std::string_view extension() const = 0;
    // The format's name for a frame it refuses, "GIF".
    virtual std::string_view name() const = 0;
    virtual FrameRefusal check_frame(std::int32_t width, std::int32_t height) const = 0;
    // Whether an animation may grow to a canvas of width x height (of frames check_frame took).
    virtual bool holds_canvas(std::int32_t width, std::int32_t height) const = 0;
    virtual std::unique_ptr<FrameEncoder> new_frame_encoder(std::span<const std::uint8_t, palette_size> palette) const = 0;
    // Writes into out, which outlives the writer.
    virtual std::unique_ptr<AnimationWriter> new_animation(std::span<const std::uint8_t, palette_size> palette,
                                                           ByteSink& out) const = 0;
};

}  // namespace spritegif

#include "encoder/existing_output.hpp"

#include <memory>
#include <vector>

#include "core/sprite_stream.hpp"
#include "core/walk.hpp"
#include "core/image_headers.hpp"
#include "fatal/fatal.hpp"
#include "fatal/walk_or_fail.hpp"
#include "platform/platform.hpp"

namespace spritegif {

namespace {

// Follows the walk and stops it at the first sign of a file that is no sprite file: a group of
// a negative count, or a frame that does not lie within the file, behind the frame before it.
// The frames of a sprite file lie one behind the other, so the walk then reads every byte of the
// file once at most, whatever the file is.
class SpriteFileCheck : public FrameSink {
public:
    explicit SpriteFileCheck(std::uint32_t file_size) : file_size_(file_size) {}

    WalkStep begin_group(std::int32_t /*group*/, std::int32_t frame_count) override {
        return frame_count < 0 ? refuse() : WalkStep::go_on;
    }

    WalkStep frame(std::int32_t /*group*/, std::int32_t /*index*/, const DecodedFrame& frame) override {
        const FrameWindow& window = frame.window;
        if (window.start_offset < frames_end_ || window.end_offset < window.start_offset || window.end_offset > file_size_)
            return refuse();
        frames_end_ = window.end_offset;
        found_frame_ = true;
        return WalkStep::go_on;
    }

    // After the walk: whether it found frames, and nothing wrong.
    bool read_a_sprite_file() const { return found_frame_ && !refused_; }

private:
    WalkStep refuse() {
        refused_ = true;
        return WalkStep::stop;
    }

    std::uint32_t file_size_;
    std::uint32_t frames_end_ = 0;
    bool found_frame_ = false;
    bool refused_ = false;
};

Layout layout_named(const std::string& type) {
    if (type == "cel") return Layout::cel;
    return type == "cow" ? Layout::cow : Layout::cl2;
}

}  // namespace

bool output_is_an_image(const std::string& path, const std::string& type) {
    auto opened = FileSource::open_regular(path);
    if (!opened) return false;
    FileSource& file = **opened;
    const auto stream = std::make_unique<SpriteStream>(file);
    const std::uint32_t size = file_size(*stream);
    std::vector<std::uint8_t> first_bytes(image_header_size);
    first_bytes.resize(file.read_at(0, first_bytes));
    if (!has_image_header(first_bytes, size)) return false;

    const std::unique_ptr<FrameBuffers> buffers = FrameBuffers::allocate();
    SpriteFileCheck check{size};
    try {
        walk_or_fail(layout_named(type), *stream, *buffers, check);
    } catch (const ConversionFailed&) {
        return true;
    }
    return !check.read_a_sprite_file();
}

}  // namespace spritegif

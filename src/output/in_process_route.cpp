#include "output/in_process_route.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fatal/fatal.hpp"
#include "fatal/walk_or_fail.hpp"
#include "output/file_names.hpp"
#include "formats/gif_file.hpp"
#include "output/input_files.hpp"
#include "output/merge_script.hpp"
#include "output/ordered_encoding.hpp"
#include "platform/platform.hpp"

namespace spritegif {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view gif_extension = ".gif";

// An input of that name is neither replaced nor, as a GIF that failed would be, removed. The GIF's
// name in a message is quoted as a user would type it into the platform's interpreter.
void write_gif_file(const std::string& name, std::span<const std::uint8_t> bytes, MessageDetail detail) {
    const std::string quoted = quoted_for_interpreter(name);
    if (is_input_file(name)) {
        if (detail == MessageDetail::plain) fail("can't create %s\n", quoted.c_str());
        fail("can't create %s: it is an input of the run\n", quoted.c_str());
    }
    if (write_whole_file(name, bytes)) return;
    if (detail == MessageDetail::plain) fail("can't create %s\n", quoted.c_str());
    fail("can't create %s: %s\n", quoted.c_str(), last_failure_reason().c_str());
}

// What both routes share: the frames go through the ordered encoding, whose steps print the
// report lines and write the files in the frames' order; a frame that no GIF can hold fails at
// its turn, after its report line.
class InProcessRoute : public FrameSink {
public:
    InProcessRoute(const InProcessSettings& settings, const Palette& palette, OrderedEncoding::Encode encode)
        : names_(settings.names),
          palette_(palette),
          report_(settings.report),
          detail_(settings.detail),
          encoding_(settings.threads, std::move(encode)) {}

    // Hands back every step pending, in order.
    void finish() { encoding_.finish(); }

protected:
    // Adds the frame, whose bytes go to `use` at its turn, right after its report line.
    void add_frame(const DecodedFrame& frame, OrderedEncoding::FrameStep use) {
        const std::int32_t length = frame.length;
        const std::int32_t width = frame.width;
        const std::int32_t height = frame.height;
        const GifStatus status = check_gif_frame(width, height);
        if (status != GifStatus::ok) {
            encoding_.add_step([=, this] {
                report_.report_frame(length, width, height);
                fail(status == GifStatus::frame_too_big ? "frame too big for GIF\n" : "frame has no rows\n");
            });
            encoding_.finish();
            return;
        }
        encoding_.add_frame(frame.raster, width, height, [=, this, use = std::move(use)](Bytes& bytes) {
            report_.report_frame(length, width, height);
            use(bytes);
            report_.frame_written();
        });
    }

    const OutputNames names_;
    const Palette& palette_;
    ReportLines& report_;
    const MessageDetail detail_;
    OrderedEncoding encoding_;
};

// -i: a still GIF for every frame, named and merged as the converter route's.
class FrameGifRoute : public InProcessRoute {
public:
    FrameGifRoute(const InProcessSettings& settings, const Palette& palette)
        : InProcessRoute(settings, palette,
                         [&palette](std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                                    LzwEncoder& encoder, Bytes& out) {
                             static_cast<void>(append_still_gif(out, palette, raster, width, height, encoder));
                         }) {}

    WalkStep begin_file(Layout layout) override {
        layout_ = layout;
        // As in the converter route, a grouped file's script is there before its first frame.
        if (layout_ != Layout::cel) script_.emplace(names_.path, names_.listed, detail_);
        return WalkStep::go_on;
    }

    WalkStep begin_group(std::int32_t group, std::int32_t frame_count) override {
        group_ = group_output(names_.path, layout_ != Layout::cel, group, frame_count);
        listed_stem_ = group_output(names_.listed, layout_ != Layout::cel, group, frame_count).stem;
        return WalkStep::go_on;
    }

    WalkStep frame(std::int32_t /*group*/, std::int32_t index, const DecodedFrame& frame) override {
        std::string name = frame_file_name(group_.stem, group_.frame_number(index));
        add_frame(frame, [this, name = std::move(name)](Bytes& bytes) { write_gif_file(name, bytes, detail_); });
        return WalkStep::go_on;
    }

    WalkStep end_group(std::int32_t /*group*/, std::int32_t frame_count) override {
        if (layout_ == Layout::cel && !group_.numbered) return WalkStep::go_on;
        encoding_.add_step([this, group_name = listed_stem_, frame_count] {
            if (!script_) script_.emplace(names_.path, names_.listed, detail_);
            script_->write_merge_commands(group_name, frame_count);
        });
        return WalkStep::go_on;
    }

    void end_file() override {
        encoding_.add_step([this] {
            if (script_) script_->close();
        });
    }

private:
    Layout layout_ = Layout::cel;
    GroupOutput group_{};     // the group's frame GIFs, as they are created
    std::string listed_stem_;  // their stem as the script names them
    std::optional<MergeScript> script_;
};

// -a: one GIF for every animation, written when its last frame is in.
class AnimationRoute : public InProcessRoute {
public:
    AnimationRoute(const InProcessSettings& settings, const Palette& palette)
        : InProcessRoute(settings, palette,
                         [](std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                            LzwEncoder& encoder, Bytes& out) {
                             static_cast<void>(append_image(out, raster, width, height, encoder));
                         }) {}

    WalkStep begin_file(Layout layout) override {
        layout_ = layout;
        return WalkStep::go_on;
    }

    WalkStep begin_group(std::int32_t group, std::int32_t /*frame_count*/) override {
        const std::string stem = layout_ == Layout::cel ? names_.path : numbered_name(names_.path, group);
        animation_ = std::make_shared<Animation>(stem + std::string{gif_extension}, palette_);
        return WalkStep::go_on;
    }

    WalkStep frame(std::int32_t /*group*/, std::int32_t /*index*/, const DecodedFrame& frame) override {
        add_frame(frame, [animation = animation_](Bytes& image) {
            // An animation of one frame is a still GIF, of the first frame's image alone.
            if (animation->frames.frame_count() == 0) animation->first_image = image;
            animation->frames.add_image(image);
        });
        return WalkStep::go_on;
    }

    WalkStep end_group(std::int32_t /*group*/, std::int32_t /*frame_count*/) override {
        encoding_.add_step([this, animation = std::move(animation_)] {
            const std::int32_t frame_count = animation->frames.frame_count();
            if (frame_count == 0) return;
            if (frame_count > 1) {
                write_gif_file(animation->name, std::move(animation->frames).finish(), detail_);
                return;
            }
            Bytes still;
            append_still_gif_of_image(still, palette_, animation->first_image);
            write_gif_file(animation->name, still, detail_);
        });
        return WalkStep::go_on;
    }

private:
    // An animation as its frames come in, shared by the steps of its frames.
    struct Animation {
        Animation(std::string gif_name, const Palette& palette) : name(std::move(gif_name)), frames(palette) {}
        std::string name;
        GifAnimation frames;
        Bytes first_image;
    };

    Layout layout_ = Layout::cel;
    std::shared_ptr<Animation> animation_;
};

void walk_into(InProcessRoute& route, Layout layout, SpriteStream& stream, FrameBuffers& buffers,
               GivenWidths given_widths) {
    try {
        walk_or_fail(layout, stream, buffers, route, given_widths);
    } catch (const ConversionFailed&) {
        // A damaged frame ends the walk while the frames before it may still be pending: they
        // are made first, and one of them may fail in its place.
        route.finish();
        throw;
    }
    route.finish();
}

}  // namespace

void convert_in_process(Layout layout, SpriteStream& stream, FrameBuffers& buffers, const Palette& palette,
                        const InProcessSettings& settings, GivenWidths given_widths) {
    if (settings.animate) {
        AnimationRoute route{settings, palette};
        walk_into(route, layout, stream, buffers, given_widths);
    } else {
        FrameGifRoute route{settings, palette};
        walk_into(route, layout, stream, buffers, given_widths);
    }
}

}  // namespace spritegif

#include "output/in_process_route.hpp"

#include <utility>

#include "fatal/fatal.hpp"
#include "fatal/walk_or_fail.hpp"
#include "output/named_outputs.hpp"
#include "output/ordered_encoding.hpp"
#include "output/walk_events.hpp"

namespace spritegif {

namespace {

// The walk's consumer: it touches nothing but the encoding, to which it passes each call of the
// walk as an event and each frame to be encoded. A frame that the format refuses is passed with
// its refusal and nothing to encode; the walk waits there until everything before it is made.
class EncodingSink : public FrameSink {
public:
    EncodingSink(OrderedEncoding& encoding, const ImageFormat& format) : encoding_(encoding), format_(format) {}

    WalkStep begin_file(Layout layout) override {
        encoding_.add_event({.kind = WalkEvent::Kind::begin_file, .layout = layout});
        return WalkStep::go_on;
    }
    WalkStep begin_group(std::int32_t group, std::int32_t frame_count) override {
        encoding_.add_event({.kind = WalkEvent::Kind::begin_group, .group = group, .frame_count = frame_count});
        return WalkStep::go_on;
    }
    WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) override {
        // The raster goes to the encoding alone: the event outlives the decoded frame.
        WalkEvent event = frame_event(group, index, frame);
        event.raster = {};
        event.refusal = format_.check_frame(frame.width, frame.height);
        if (event.refusal != FrameRefusal::none) {
            encoding_.add_event(std::move(event));
            encoding_.finish();
            return WalkStep::go_on;
        }
        encoding_.add_frame({frame.raster, frame.width, frame.height}, std::move(event));
        return WalkStep::go_on;
    }
    WalkStep end_group(std::int32_t group, std::int32_t frame_count) override {
        encoding_.add_event({.kind = WalkEvent::Kind::end_group, .group = group, .frame_count = frame_count});
        return WalkStep::go_on;
    }
    void end_file() override { encoding_.add_event({.kind = WalkEvent::Kind::end_file}); }

private:
    OrderedEncoding& encoding_;
    const ImageFormat& format_;
};

}  // namespace

void convert_in_process(Layout layout, SpriteStream& stream, FrameBuffers& buffers, const Palette& palette,
                        const InProcessSettings& settings, GivenWidths given_widths) {
    NamedOutputs outputs{settings.plan, palette, settings.report, settings.inputs, &settings.format};
    const bool animate = settings.plan.mode() == OutputMode::animations;
    OrderedEncoding encoding{
        settings.threads, [&] { return settings.format.new_frame_encoder(palette); },
        [animate](FrameEncoder& encoder, const FrameView& frame) {
            return animate ? encoder.encode_animation_frame(frame) : encoder.encode_still(frame);
        },
        [&outputs](WalkEvent& event) { outputs.take(event); }};
    EncodingSink sink{encoding, settings.format};
    try {
        walk_or_fail(layout, stream, buffers, sink, given_widths, PastTheEnd::fails);
    } catch (const ConversionFailed&) {
        // A damaged frame ends the walk while the frames before it may still be pending: they
        // are made first, and one of them may fail in its place.
        encoding.finish();
        throw;
    }
    encoding.finish();
}

}  // namespace spritegif

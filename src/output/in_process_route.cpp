#include "output/in_process_route.hpp"

#include <utility>

#include "fatal/fatal.hpp"
#include "fatal/walk_or_fail.hpp"
#include "output/walk_events.hpp"

namespace spritegif {

namespace {

// The walk's consumer: it touches nothing but the encoding, to which it passes each call of the
// walk as an event and each frame to be encoded. A frame that the format refuses is passed with
// its refusal and nothing to encode, and nothing after it can matter: where the walking thread
// hands back, the walk waits there until everything before it is made; otherwise it stops, as
// it does once the outputs failed.
class EncodingSink : public FrameSink {
public:
    EncodingSink(OrderedEncoding& encoding, const ImageFormat& format, OrderedEncoding::Receiver receiver)
        : encoding_(encoding), format_(format), receiver_(receiver) {}

    WalkStep begin_file(Layout layout) override {
        encoding_.add_event({.kind = WalkEvent::Kind::begin_file, .layout = layout});
        return go_on();
    }
    WalkStep begin_group(std::int32_t group, std::int32_t frame_count) override {
        encoding_.add_event({.kind = WalkEvent::Kind::begin_group, .group = group, .frame_count = frame_count});
        return go_on();
    }
    WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) override {
        // The raster goes to the encoding alone: the event outlives the decoded frame.
        WalkEvent event = frame_event(group, index, frame);
        event.raster = {};
        event.refusal = format_.check_frame(frame.width, frame.height);
        if (event.refusal != FrameRefusal::none) {
            encoding_.add_event(std::move(event));
            if (receiver_ == OrderedEncoding::Receiver::own_thread) return WalkStep::stop;
            encoding_.finish();
            return WalkStep::go_on;
        }
        encoding_.add_frame({frame.raster, frame.width, frame.height}, std::move(event));
        return go_on();
    }
    WalkStep end_group(std::int32_t group, std::int32_t frame_count) override {
        encoding_.add_event({.kind = WalkEvent::Kind::end_group, .group = group, .frame_count = frame_count});
        return go_on();
    }
    void end_file() override { encoding_.add_event({.kind = WalkEvent::Kind::end_file}); }

private:
    WalkStep go_on() {
        if (receiver_ == OrderedEncoding::Receiver::own_thread && encoding_.ended()) return WalkStep::stop;
        return WalkStep::go_on;
    }

    OrderedEncoding& encoding_;
    const ImageFormat& format_;
    const OrderedEncoding::Receiver receiver_;
};

OrderedEncoding::Encode encode_for(OutputMode mode) {
    if (mode == OutputMode::animations)
        return [](FrameEncoder& encoder, const FrameView& frame, EncodedImage& into) {
            encoder.encode_animation_frame(frame, into);
        };
    return [](FrameEncoder& encoder, const FrameView& frame, EncodedImage& into) { encoder.encode_still(frame, into); };
}

}  // namespace

void convert_in_process(Layout layout, SpriteStream& stream, FrameBuffers& buffers, const Palette& palette,
                        const InProcessSettings& settings, GivenWidths given_widths) {
    NamedOutputs outputs{settings.plan, palette, settings.report, settings.inputs, &settings.format};
    OrderedEncoding encoding{settings.pool, encode_for(settings.plan.mode()),
                             [&outputs](WalkEvent& event) { outputs.take(event); }};
    EncodingSink sink{encoding, settings.format, OrderedEncoding::Receiver::adding_thread};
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

InProcessImage::InProcessImage(const Palette& palette, const InProcessSettings& settings)
    : outputs_{std::in_place, settings.plan, palette, settings.report, settings.inputs, &settings.format},
      format_(settings.format),
      encoding_{settings.pool, encode_for(settings.plan.mode()), [this](WalkEvent& event) { outputs_->take(event); },
                OrderedEncoding::Receiver::own_thread} {}

void InProcessImage::walk(Layout layout, SpriteStream& stream, FrameBuffers& buffers, GivenWidths given_widths) {
    EncodingSink sink{encoding_, format_, OrderedEncoding::Receiver::own_thread};
    try {
        walk_or_fail(layout, stream, buffers, sink, given_widths, PastTheEnd::fails);
    } catch (const ConversionFailed&) {
        // Its turn comes after everything walked before it.
        encoding_.add_failure(std::current_exception());
    }
    encoding_.close();
}

void InProcessImage::fail_before_walk(std::exception_ptr failure) {
    encoding_.add_failure(std::move(failure));
    encoding_.close();
}

void InProcessImage::make_outputs() {
    // Once receive_all is over, nothing more is handed back.
    struct Ended {
        std::optional<NamedOutputs>& outputs;
        ~Ended() { outputs.reset(); }
    } ended{outputs_};
    encoding_.receive_all();
}

}  // namespace spritegif

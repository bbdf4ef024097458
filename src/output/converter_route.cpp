/*
 * Turns each call of the walk into a WalkEvent and hands it to outputs_ before returning, so the
 * outputs see the events in the walk's own order. Nothing is queued here, and no step asks the
 * walk to stop.
 */
#include "output/converter_route.hpp"

namespace spritegif {

// The null pointer stands where the in-process route passes its image format.
ConverterRoute::ConverterRoute(const OutputPlan& plan, const Palette& palette, ReportLines& report,
                               const InputFiles& inputs)
    : outputs_(plan, palette, report, inputs, nullptr) {}

WalkStep ConverterRoute::begin_file(Layout layout) {
    WalkEvent event{.kind = WalkEvent::Kind::begin_file, .layout = layout};
    outputs_.take(event);
    return WalkStep::go_on;
}

WalkStep ConverterRoute::begin_group(std::int32_t group, std::int32_t frame_count) {
    WalkEvent event{.kind = WalkEvent::Kind::begin_group, .group = group, .frame_count = frame_count};
    outputs_.take(event);
    return WalkStep::go_on;
}

WalkStep ConverterRoute::frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) {
    // The event keeps its raster, as it is used before this call returns.
    WalkEvent event = frame_event(group, index, frame);
    outputs_.take(event);
    return WalkStep::go_on;
}

WalkStep ConverterRoute::end_group(std::int32_t group, std::int32_t frame_count) {
    WalkEvent event{.kind = WalkEvent::Kind::end_group, .group = group, .frame_count = frame_count};
    outputs_.take(event);
    return WalkStep::go_on;
}

void ConverterRoute::end_file() {
    WalkEvent event{.kind = WalkEvent::Kind::end_file};
    outputs_.take(event);
}

}  // namespace spritegif

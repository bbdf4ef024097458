#pragma once

#include <cstdint>

#include "core/palette.hpp"
#include "core/walk.hpp"
#include "output/input_files.hpp"
#include "output/named_outputs.hpp"
#include "output/output_plan.hpp"
#include "output/report_lines.hpp"

namespace spritegif {

// The conversion through the converter, as a consumer of the walk: each call goes at once to the
// outputs of the plan (NamedOutputs, frame files), every frame's GIF made through the converter
// (export_frame) from the frame as decoded.
class ConverterRoute : public FrameSink {
public:
    ConverterRoute(const OutputPlan& plan, const Palette& palette, ReportLines& report, const InputFiles& inputs);

    WalkStep begin_file(Layout layout) override;
    WalkStep begin_group(std::int32_t group, std::int32_t frame_count) override;
    WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) override;
    WalkStep end_group(std::int32_t group, std::int32_t frame_count) override;
    void end_file() override;

private:
    NamedOutputs outputs_;
};

}  // namespace spritegif

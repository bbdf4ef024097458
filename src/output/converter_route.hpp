#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fatal/fatal.hpp"
#include "output/file_names.hpp"
#include "output/merge_script.hpp"
#include "output/report_lines.hpp"
#include "core/palette.hpp"
#include "core/walk.hpp"

namespace spritegif {

// The conversion through the converter, as a consumer of the walk: for every frame the report
// line "length = %d, width = %d, height = %d", then its GIF through the converter
// (export_frame); for every animation the lines of the merge script.
//   cel: "<name>.gif" for a file of one frame; of two or more frames "<name>_000.gif", ...
//        and the script, opened after the last frame
//   cow, cl2: "<name>_<group>_<frame>.gif", and the script, opened before the first group,
//        with the lines of each group after its frames (also of a group without frames)
// A failure leaves the GIFs and script lines completed before it; the script is closed on the
// way out.
class ConverterRoute : public FrameSink {
public:
    // The report lines go through report; messages say as much as detail asks.
    ConverterRoute(OutputNames names, const Palette& palette, ReportLines& report,
                   MessageDetail detail = MessageDetail::plain);

    WalkStep begin_file(Layout layout) override;
    WalkStep begin_group(std::int32_t group, std::int32_t frame_count) override;
    WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) override;
    WalkStep end_group(std::int32_t group, std::int32_t frame_count) override;
    void end_file() override;

private:
    const OutputNames names_;
    const Palette& palette_;
    ReportLines& report_;
    const MessageDetail detail_;
    Layout layout_ = Layout::cel;
    GroupOutput group_{};     // the group's frame GIFs, as they are created
    std::string listed_stem_;  // their stem as the script names them
    std::optional<MergeScript> script_;
};

}  // namespace spritegif

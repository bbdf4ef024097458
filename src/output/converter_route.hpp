#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "output/file_names.hpp"
#include "output/merge_script.hpp"
#include "sprite/palette.hpp"
#include "sprite/walk.hpp"

namespace spritegif {

// The conversion of the three-argument form, as a consumer of the walk: for every frame the
// report line "length = %d, width = %d, height = %d" on standard error, then its GIF through
// the converter (export_frame); for every animation the lines of the merge script.
//   cel: "<name>.gif" for a file of one frame; of two or more frames "<name>_000.gif", ...
//        and the script, opened after the last frame
//   cow, cl2: "<name>_<group>_<frame>.gif", and the script, opened before the first group,
//        with the lines of each group after its frames (also of a group without frames)
// A failure leaves the GIFs and script lines completed before it; the script is closed on the
// way out.
class ConverterRoute : public FrameSink {
public:
    ConverterRoute(std::string base_name, const Palette& palette);

    WalkStep begin_file(Layout layout) override;
    WalkStep begin_group(std::int32_t group, std::int32_t frame_count) override;
    WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) override;
    WalkStep end_group(std::int32_t group, std::int32_t frame_count) override;
    void end_file() override;

private:
    const std::string base_name_;
    const Palette& palette_;
    Layout layout_ = Layout::cel;
    GroupOutput group_{};
    std::optional<MergeScript> script_;
};

}  // namespace spritegif

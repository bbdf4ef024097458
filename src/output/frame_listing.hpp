#pragma once

#include <cstdint>
#include <string>

#include "core/walk.hpp"

namespace spritegif {

// What -l prints on standard output, as a consumer of the walk: a line per frame,
//   IMAGE: group G frame F: length = L, width = W, height = H
// ("IMAGE: frame F: ..." for a cel file), then, when the walk has gone through the whole file,
//   IMAGE: G groups, F frames
// ("IMAGE: F frames" for a cel file). It writes no file and starts nothing.
class FrameListing : public FrameSink {
public:
    explicit FrameListing(std::string image);

    WalkStep begin_file(Layout layout) override;
    WalkStep begin_group(std::int32_t group, std::int32_t frame_count) override;
    WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) override;
    void end_file() override;

private:
    const std::string image_;
    Layout layout_ = Layout::cel;
    std::int64_t groups_ = 0;
    std::int64_t frames_ = 0;
};

}  // namespace spritegif

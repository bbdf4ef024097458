#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/walk.hpp"

namespace spritegif {

// What -l prints on standard output, as a consumer of the walk: a line per frame,
//   IMAGE: group G frame F: length = L, width = W, height = H
// ("IMAGE: frame F: ..." for a cel file), then, when the walk has gone through the whole file,
//   IMAGE: G groups, F frames
// ("IMAGE: F frames" for a cel file), the layout first where it is given to say:
//   IMAGE: LAYOUT, G groups, F frames
// It writes no file and starts nothing.
class FrameListing : public FrameSink {
public:
    explicit FrameListing(std::string image, std::optional<std::string_view> layout_said = std::nullopt);

    WalkStep begin_file(Layout layout) override;
    WalkStep begin_group(std::int32_t group, std::int32_t frame_count) override;
    WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) override;
    void end_file() override;

private:
    const std::string image_;
    const std::optional<std::string_view> layout_said_;
    Layout layout_ = Layout::cel;
    std::int64_t groups_ = 0;
    std::int64_t frames_ = 0;
};

// What -l --json prints on standard output once every image is walked: one JSON document,
//   {"images": [{"image": "hero.cl2", "layout": "cl2", "groups": 2,
//                "frames": [{"group": 0, "index": 0, "length": 720, "width": 24, "height": 30,
//                            "width_from": "inferred"}, ...]},
//               {"image": "bad.cel", "layout": "cel", "groups": 1, "frames": [...],
//                "failure": "bad segs"}]}
// in the order given. "groups" counts the groups the walk began (a cel file's frames are one);
// "width_from" is "given" under -w. A failing image lists the frames before its failure and
// says the failure's line, without its line end; an image that could not be opened lists
// none. Bytes of names that are no UTF-8 are written as U+FFFD. It writes no file and starts
// nothing.
class JsonListing {
public:
    explicit JsonListing(bool widths_given);
    ~JsonListing();
    JsonListing(const JsonListing&) = delete;
    JsonListing& operator=(const JsonListing&) = delete;

    // The walk's consumer for the next image.
    FrameSink& begin_image(const std::string& image, Layout layout);
    void fail_image(const std::string& line);
    std::string document() const;

private:
    class ImageSink;
    const bool widths_given_;
    std::vector<std::unique_ptr<ImageSink>> images_;
};

}  // namespace spritegif

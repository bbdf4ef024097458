/*
 * Two consumers of the walk that report frames instead of converting them. FrameListing prints
 * each frame as it arrives and its totals in end_file; the counts are never reset, so one object
 * serves one image. JsonListing prints nothing itself: begin_image adds a sink that gathers one
 * image's entry, fail_image marks the latest one, and document joins the entries.
 */
#include "output/frame_listing.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <utility>

namespace spritegif {

namespace {

// "1 frame", "2 frames".
std::string counted(std::int64_t count, const char* thing) {
    // Zero takes the plural too: "0 frames".
    std::string text = std::to_string(count) + ' ' + thing;
    if (count != 1) text += 's';
    return text;
}

// Written by length and not as a format, so a % in an image name stays as it is.
void print_line(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stdout); }

}  // namespace

// layout_said is kept as a view, so its characters must outlive the listing.
FrameListing::FrameListing(std::string image, std::optional<std::string_view> layout_said)
    : image_(std::move(image)), layout_said_(layout_said) {}

WalkStep FrameListing::begin_file(Layout layout) {
    layout_ = layout;
    return WalkStep::go_on;
}

WalkStep FrameListing::begin_group(std::int32_t, std::int32_t) {
    ++groups_;
    return WalkStep::go_on;
}

WalkStep FrameListing::frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) {
    std::string line = image_ + ": ";
    if (layout_ != Layout::cel) line += "group " + std::to_string(group) + ' ';
    line += "frame " + std::to_string(index) + ": length = " + std::to_string(frame.length) +
            ", width = " + std::to_string(frame.width) + ", height = " + std::to_string(frame.height) + '\n';
    print_line(line);
    ++frames_;
    return WalkStep::go_on;
}

void FrameListing::end_file() {
    std::string line = image_ + ": ";
    if (layout_said_) line += std::string{*layout_said_} + ", ";
    if (layout_ != Layout::cel) line += counted(groups_, "group") + ", ";
    line += counted(frames_, "frame") + '\n';
    print_line(line);
}

class JsonListing::ImageSink final : public FrameSink {
public:
    ImageSink(const std::string& image, Layout layout, bool widths_given) : widths_given_(widths_given) {
        // The keys are set up front, in output order, so an image whose walk never starts still
        // shows 0 groups and an empty frames array.
        entry_["image"] = image;
        entry_["layout"] = layout_word(layout);
        entry_["groups"] = 0;
        entry_["frames"] = nlohmann::ordered_json::array();
    }

    WalkStep begin_group(std::int32_t, std::int32_t) override {
        entry_["groups"] = entry_["groups"].get<std::int64_t>() + 1;
        return WalkStep::go_on;
    }
    WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) override {
        // A list of pairs that each start with a string becomes a JSON object, not an array.
        entry_["frames"].push_back({{"group", group},
                                    {"index", index},
                                    {"length", frame.length},
                                    {"width", frame.width},
                                    {"height", frame.height},
                                    {"width_from", widths_given_ ? "given" : "inferred"}});
        return WalkStep::go_on;
    }
    void fail(const std::string& line) {
        entry_["failure"] = line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
    }
    const nlohmann::ordered_json& entry() const { return entry_; }

private:
    const bool widths_given_;
    nlohmann::ordered_json entry_;
};

JsonListing::JsonListing(bool widths_given) : widths_given_(widths_given) {}
// Defined here, where ImageSink is complete, since destroying the unique_ptrs needs the full type.
JsonListing::~JsonListing() = default;

FrameSink& JsonListing::begin_image(const std::string& image, Layout layout) {
    // The sinks are held by pointer, so the reference returned stays valid when images_ grows.
    images_.push_back(std::make_unique<ImageSink>(image, layout, widths_given_));
    return *images_.back();
}

// Needs an earlier begin_image, since back() requires a vector that is not empty.
void JsonListing::fail_image(const std::string& line) { images_.back()->fail(line); }

std::string JsonListing::document() const {
    // The entries are copied, so the sinks keep theirs.
    nlohmann::ordered_json images = nlohmann::ordered_json::array();
    for (const auto& image : images_) images.push_back(image->entry());
    // Names are bytes as the system gave them: what is no UTF-8 is shown as U+FFFD.
    return nlohmann::ordered_json{{"images", std::move(images)}}.dump(2, ' ', false,
                                                                     nlohmann::ordered_json::error_handler_t::replace) +
           '\n';
}

}  // namespace spritegif

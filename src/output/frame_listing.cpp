/*
 * Turns the walk's callbacks into text on standard output: begin_file fixes the layout that
 * decides whether groups are mentioned, begin_group and frame count what they are handed, and
 * end_file prints the totals. The counters are not reset between files, so one object serves one
 * file.
 */
#include "output/frame_listing.hpp"

#include <cstdio>
#include <utility>

namespace spritegif {

namespace {

// "1 frame", "2 frames".
std::string counted(std::int64_t count, const char* thing) {
    std::string text = std::to_string(count) + ' ' + thing;
    if (count != 1) text += 's';
    return text;
}

// fwrite takes the length from the string, so a % in the image path is printed as it stands.
void print_line(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stdout); }

}  // namespace

FrameListing::FrameListing(std::string image) : image_(std::move(image)) {}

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
    if (layout_ != Layout::cel) line += counted(groups_, "group") + ", ";
    line += counted(frames_, "frame") + '\n';
    print_line(line);
}

}  // namespace spritegif

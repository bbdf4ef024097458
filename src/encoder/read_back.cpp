/*
 * Decodes a sprite file and compares it, pixel by pixel, with the pictures it should hold.
 * check_read_back runs walk_frames over the file with a ReadBack as the sink, whose calls share
 * the place reached and the lines collected so far; begin_group has to come before its group's
 * frames, as it picks the pictures they are compared with. Differences and failures of the walk
 * become text, empty when all came back as meant. check_encodable needs no file: it fails on
 * pictures whose widths cl2 can't take.
 */
#include "encoder/read_back.hpp"

#include <cstdarg>
#include <cstdio>

#include <memory>

#include "fatal/fatal.hpp"
#include "sprite/sprite_stream.hpp"
#include "sprite/walk.hpp"

namespace spritegif {

namespace {

// "frame 2" in a cel file, "frame 2 of group 1" in a grouped one.
std::string frame_name(const EncodedFile& file, std::size_t group, std::size_t frame) {
    std::string name = "frame " + std::to_string(frame);
    if (file.type != "cel") name += " of group " + std::to_string(group);
    return name;
}

// The walk over the file as spritegif walks it, every frame compared with its picture. A group
// or count that differs from what was written stops the walk, as nothing after it would line
// up; a frame that differs is reported and the walk goes on.
class ReadBack : public FrameSink {
public:
    explicit ReadBack(const EncodedFile& file) : file_(file) {}

    WalkStep begin_group(std::int32_t group, std::int32_t frame_count) override {
        const auto index = static_cast<std::size_t>(group);
        in_group_ = true;
        group_ = index;
        next_frame_ = 0;
        groups_seen_ = index + 1;
        // Must come before groups[index] is read: with 2 groups meant, index 2 is already one past
        // the end.
        if (index == file_.groups.size()) {
            report("the file would be read back with more than %zu groups\n", file_.groups.size());
            return stop();
        }
        // Equal counts are what let frame() index the group's pictures by the walk's frame number
        // without a check of its own.
        const std::size_t meant = file_.groups[index].frames.size();
        if (frame_count < 0 || static_cast<std::size_t>(frame_count) != meant) {
            const std::string where = file_.type == "cel" ? "the file" : "group " + std::to_string(group);
            report("%s would be read back with %d frames, not %zu\n", where.c_str(), frame_count, meant);
            return stop();
        }
        return WalkStep::go_on;
    }

    WalkStep frame(std::int32_t /*group*/, std::int32_t index, const DecodedFrame& frame) override {
        const auto k = static_cast<std::size_t>(index);
        // same_frame stands left of && so that it runs, and reports, even after an earlier frame
        // was wrong.
        right_ = same_frame(frame, file_.groups[group_].frames[k], frame_name(file_, group_, k)) && right_;
        next_frame_ = k + 1;
        return WalkStep::go_on;
    }

    WalkStep end_group(std::int32_t /*group*/, std::int32_t /*frame_count*/) override {
        in_group_ = false;
        return WalkStep::go_on;
    }

    // A failure of the walk: the frame or group where it came, and its line.
    void failed(const ConversionFailed& failure) {
        std::string reason = failure.line;
        if (!reason.empty() && reason.back() == '\n') reason.pop_back();
        // Between groups the failure belongs to the one about to begin: after group 1 has ended,
        // groups_seen_ is 2, so group 2 is named.
        const std::size_t group = in_group_ ? group_ : groups_seen_;
        std::string where = file_.type == "cel" ? "the file" : "group " + std::to_string(group);
        if (in_group_) {
            where = frame_name(file_, group, next_frame_);
            // A failure behind a group's last frame leaves next_frame_ equal to the frame count,
            // where there is no picture to take a label from.
            if (group < file_.groups.size() && next_frame_ < file_.groups[group].frames.size())
                where = file_.groups[group].frames[next_frame_].label + ": " + where;
        }
        report("%s would not be read back: %s\n", where.c_str(), reason.c_str());
        right_ = false;
        stopped_ = true;
    }

    // One line for everything that would come back wrong; nothing when all came back right.
    std::string wrong_lines() {
        // Too few groups show only once the walk has ended by itself; after a stop or a failure
        // the count is short anyway and would add a misleading line.
        if (!stopped_ && groups_seen_ != file_.groups.size()) {
            report("the file would be read back with %zu groups, not %zu\n", groups_seen_, file_.groups.size());
            right_ = false;
        }
        return right_ ? std::string{} : wrong_lines_;
    }

private:
    [[gnu::format(printf, 2, 3)]] void report(const char* format, ...) {
        std::va_list arguments;
        va_start(arguments, format);
        wrong_lines_ += formatted(format, arguments);
        va_end(arguments);
    }

    // Compares a decoded frame with its picture.
    bool same_frame(const DecodedFrame& decoded, const EncodedFrame& meant, const std::string& name) {
        const Picture& picture = meant.picture;
        if (decoded.width != picture.width || decoded.height != picture.height) {
            report("%s: %s would be read back %d x %d, not %d x %d\n", meant.label.c_str(), name.c_str(),
                   decoded.width, decoded.height, picture.width, picture.height);
            return false;
        }
        for (std::int32_t y = 0; y < picture.height; ++y)
            for (std::int32_t x = 0; x < picture.width; ++x) {
                // The decoded raster has its bottom row first, the picture its top row. In a
                // picture 4 wide and 3 high, the pixel at 1,0 is at (3 - 1 - 0) * 4 + 1 = 9.
                const std::size_t place = static_cast<std::size_t>(picture.height - 1 - y) * static_cast<std::size_t>(picture.width) +
                                          static_cast<std::size_t>(x);
                if (decoded.raster[place] == picture.at(x, y)) continue;
                report("%s: %s would be read back with index %d at %d,%d, not %d\n", meant.label.c_str(), name.c_str(),
                       decoded.raster[place], x, y, picture.at(x, y));
                // The first wrong pixel ends the comparison, so a frame adds one line at most.
                return false;
            }
        return true;
    }

    WalkStep stop() {
        right_ = false;
        stopped_ = true;
        return WalkStep::stop;
    }

    const EncodedFile& file_;
    bool right_ = true;
    bool stopped_ = false;
    bool in_group_ = false;
    std::size_t group_ = 0;
    std::size_t next_frame_ = 0;
    // One more than the index of the last group begun, 0 before the first.
    std::size_t groups_seen_ = 0;
    std::string wrong_lines_;
};

Layout layout_of(const std::string& type) {
    if (type == "cel") return Layout::cel;
    return type == "cow" ? Layout::cow : Layout::cl2;
}

}  // namespace

void check_encodable(const EncodedFile& file) {
    // The other types may mix widths within a group.
    if (file.type != "cl2") return;
    for (std::size_t group = 0; group < file.groups.size(); ++group) {
        const std::vector<EncodedFrame>& frames = file.groups[group].frames;
        for (const EncodedFrame& frame : frames)
            if (frame.picture.width != frames.front().picture.width)
                fail("%s: %d pixels wide, but frame 0 of group %zu is %d wide; a cl2 group has one width\n",
                      frame.label.c_str(), frame.picture.width, group, frames.front().picture.width);
    }
}

std::string check_read_back(const std::string& path, const EncodedFile& file) {
    std::FILE* opened = std::fopen(path.c_str(), "rbe");
    // Outside the try block, so a file that can't be opened fails the caller and is not returned
    // as a line.
    if (opened == nullptr) fail("can't read %s back\n", path.c_str());
    const auto stream = std::make_unique<SpriteStream>(opened);
    const std::unique_ptr<FrameBuffers> buffers = FrameBuffers::allocate();
    ReadBack read_back{file};
    try {
        walk_frames(layout_of(file.type), *stream, *buffers, read_back);
    } catch (const ConversionFailed& failure) {
        read_back.failed(failure);
    }
    return read_back.wrong_lines();
}

}  // namespace spritegif

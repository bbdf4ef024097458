#include "core/read_back.hpp"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

#include <memory>

#include "fatal/fatal.hpp"
#include "core/format.hpp"
#include "core/sprite_stream.hpp"
#include "core/walk.hpp"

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
        if (index == file_.groups.size()) {
            report("the file would be read back with more than %zu groups\n", file_.groups.size());
            return stop();
        }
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
        right_ = same_frame(frame, file_.groups[group_].frames[k], frame_name(file_, group_, k), k == 0) && right_;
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
        const std::size_t group = in_group_ ? group_ : groups_seen_;
        std::string where = file_.type == "cel" ? "the file" : "group " + std::to_string(group);
        if (in_group_) {
            where = frame_name(file_, group, next_frame_);
            if (group < file_.groups.size() && next_frame_ < file_.groups[group].frames.size())
                where = file_.groups[group].frames[next_frame_].label + ": " + where;
        }
        report("%s would not be read back: %s\n", where.c_str(), reason.c_str());
        right_ = false;
        stopped_ = true;
    }

    // One line for everything that would come back wrong; nothing when all came back right.
    std::string wrong_lines() {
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

    // What the runs of a frame fill, in raster order, bottom row first. The runs are the
    // writer's own and whole.
    void expand_runs(std::span<const std::uint8_t> runs) {
        places_.clear();
        const bool cl2 = file_.type == "cl2";
        for (std::size_t at = 0; at < runs.size();) {
            const std::uint8_t control = runs[at];
            std::size_t literal = 0;
            if (!cl2 && control >= cel_first_skip) {
                places_.insert(places_.end(), static_cast<std::size_t>(cel_skip_base - control), 0);
            } else if (!cl2) {
                literal = control;
            } else if (control <= cl2_last_skip) {
                places_.insert(places_.end(), control, 0);
            } else if (control < cl2_first_literal) {
                places_.insert(places_.end(), static_cast<std::size_t>(cl2_fill_base - control), runs[at + 1]);
                at += cl2_fill_run_size - 1;
            } else {
                literal = static_cast<std::size_t>(cl2_literal_base - control);
            }
            places_.insert(places_.end(), runs.begin() + static_cast<std::ptrdiff_t>(at + 1),
                           runs.begin() + static_cast<std::ptrdiff_t>(at + 1 + literal));
            at += 1 + literal;
        }
    }

    // Why a cl2 group's frame 0 comes back at another width, and how to read it right all the same.
    static const char* why_read_at_another_width(Cl2Plan plan) {
        switch (plan) {
        case Cl2Plan::no_candidate: return "a cl2 reader takes only widths from 5 that divide the length and leave two rows";
        case Cl2Plan::nothing_to_draw: return "no runs can show its width, as it has no transparent pixel and a frame drawn all over reads at the narrowest width";
        case Cl2Plan::not_found: return "the search found no runs that show its width";
        case Cl2Plan::read_right: break;
        }
        return nullptr;
    }

    // Compares a decoded frame with what it was meant to be.
    bool same_frame(const DecodedFrame& decoded, const EncodedFrame& meant, const std::string& name, bool infers_width) {
        if (decoded.width != meant.width || decoded.height != meant.height) {
            const char* why = infers_width && file_.type == "cl2" ? why_read_at_another_width(meant.plan) : nullptr;
            if (why != nullptr)
                report("%s: %s would be read back %d x %d, not %d x %d: %s; spritegif -w %d reads it right\n",
                       meant.label.c_str(), name.c_str(), decoded.width, decoded.height, meant.width, meant.height, why,
                       meant.width);
            else
                report("%s: %s would be read back %d x %d, not %d x %d\n", meant.label.c_str(), name.c_str(),
                       decoded.width, decoded.height, meant.width, meant.height);
            return false;
        }
        expand_runs(file_.bytes.subspan(meant.runs_offset, meant.runs_size));
        const auto width = static_cast<std::size_t>(meant.width);
        const std::size_t length = width * static_cast<std::size_t>(meant.height);
        if (places_.size() >= length && decoded.raster.size() >= length &&
            std::equal(places_.begin(), places_.begin() + static_cast<std::ptrdiff_t>(length), decoded.raster.begin()))
            return true;
        for (std::size_t place = 0; place < length; ++place) {
            const std::uint8_t wanted = place < places_.size() ? places_[place] : 0;
            if (decoded.raster[place] == wanted) continue;
            const auto x = static_cast<int>(place % width);
            const auto y = meant.height - 1 - static_cast<int>(place / width);
            report("%s: %s would be read back with index %d at %d,%d, not %d\n", meant.label.c_str(), name.c_str(),
                   decoded.raster[place], x, y, wanted);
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
    std::size_t groups_seen_ = 0;
    std::string wrong_lines_;
    std::vector<std::uint8_t> places_;
};

Layout layout_of(const std::string& type) {
    if (type == "cel") return Layout::cel;
    return type == "cow" ? Layout::cow : Layout::cl2;
}

}  // namespace

std::string check_read_back(const std::string& path, const EncodedFile& file) {
    std::FILE* opened = std::fopen(path.c_str(), "rbe");
    if (opened == nullptr) fail("can't read %s back\n", path.c_str());
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 1 << 16> block;
    for (std::size_t got = 0; (got = std::fread(block.data(), 1, block.size(), opened)) > 0;)
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    std::fclose(opened);
    MemorySource source{bytes};
    const auto stream = std::make_unique<SpriteStream>(source);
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

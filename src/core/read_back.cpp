#include "core/read_back.hpp"

#include <algorithm>
#include <memory>

#include "core/byte_source.hpp"
#include "core/format.hpp"
#include "core/run_rules.hpp"
#include "core/sprite_stream.hpp"

namespace spritegif {

namespace {

// The walk over the file as spritegif walks it, every frame compared with what it was meant to
// be. A group or count that differs from what was written stops the walk, as nothing after it
// would line up; a frame that differs is recorded and the walk goes on.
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
            findings_.push_back({.what = ReadBackFinding::What::group_past_the_last, .group = index});
            return stop();
        }
        const std::size_t meant = file_.groups[index].frames.size();
        if (frame_count < 0 || static_cast<std::size_t>(frame_count) != meant) {
            findings_.push_back({.what = ReadBackFinding::What::frame_count,
                                 .group = index,
                                 .read = frame_count,
                                 .meant = static_cast<std::int64_t>(meant)});
            return stop();
        }
        return WalkStep::go_on;
    }

    WalkStep frame(std::int32_t /*group*/, std::int32_t index, const DecodedFrame& frame) override {
        const auto k = static_cast<std::size_t>(index);
        compare(frame, file_.groups[group_].frames[k], k);
        next_frame_ = k + 1;
        return WalkStep::go_on;
    }

    WalkStep end_group(std::int32_t /*group*/, std::int32_t /*frame_count*/) override {
        in_group_ = false;
        return WalkStep::go_on;
    }

    // A failure of the walk: the frame or group where it came.
    void failed(const DecodeFailure& failure) {
        ReadBackFinding finding{.what = ReadBackFinding::What::walk_failed, .group = in_group_ ? group_ : groups_seen_};
        if (in_group_) finding.frame = next_frame_;
        finding.failure = failure;
        findings_.push_back(std::move(finding));
        stopped_ = true;
    }

    std::vector<ReadBackFinding> findings() && {
        if (!stopped_ && groups_seen_ != file_.groups.size())
            findings_.push_back({.what = ReadBackFinding::What::group_count,
                                 .read = static_cast<std::int64_t>(groups_seen_),
                                 .meant = static_cast<std::int64_t>(file_.groups.size())});
        return std::move(findings_);
    }

private:
    // What the runs of a frame fill, in raster order, bottom row first. The runs are the
    // writer's own and whole.
    void expand_runs(std::span<const std::uint8_t> runs) {
        places_.clear();
        const bool cl2 = file_.layout == Layout::cl2;
        for (std::size_t at = 0; at < runs.size();) {
            const std::uint8_t control = runs[at];
            std::size_t literal = 0;
            if (!cl2 && !is_cel_literal(control)) {
                places_.insert(places_.end(), static_cast<std::size_t>(cel_skip_length(control)), 0);
            } else if (!cl2) {
                literal = control;
            } else if (is_cl2_skip(control)) {
                places_.insert(places_.end(), control, 0);
            } else if (is_cl2_fill(control)) {
                places_.insert(places_.end(), static_cast<std::size_t>(cl2_fill_length(control)), runs[at + 1]);
                at += cl2_fill_run_size - 1;
            } else {
                literal = static_cast<std::size_t>(cl2_literal_length(control));
            }
            places_.insert(places_.end(), runs.begin() + static_cast<std::ptrdiff_t>(at + 1),
                           runs.begin() + static_cast<std::ptrdiff_t>(at + 1 + literal));
            at += 1 + literal;
        }
    }

    // Compares a decoded frame with what it was meant to be.
    void compare(const DecodedFrame& decoded, const EncodedFrame& meant, std::size_t index) {
        if (decoded.width != meant.width || decoded.height != meant.height) {
            findings_.push_back({.what = ReadBackFinding::What::size,
                                 .group = group_,
                                 .frame = index,
                                 .width = decoded.width,
                                 .height = decoded.height});
            return;
        }
        expand_runs(file_.bytes.subspan(meant.runs_offset, meant.runs_size));
        const auto width = static_cast<std::size_t>(meant.width);
        const std::size_t length = width * static_cast<std::size_t>(meant.height);
        if (places_.size() >= length && decoded.raster.size() >= length &&
            std::equal(places_.begin(), places_.begin() + static_cast<std::ptrdiff_t>(length), decoded.raster.begin()))
            return;
        for (std::size_t place = 0; place < length; ++place) {
            const std::uint8_t wanted = place < places_.size() ? places_[place] : 0;
            if (decoded.raster[place] == wanted) continue;
            findings_.push_back({.what = ReadBackFinding::What::index,
                                 .group = group_,
                                 .frame = index,
                                 .read = decoded.raster[place],
                                 .meant = wanted,
                                 .x = static_cast<std::int32_t>(place % width),
                                 .y = meant.height - 1 - static_cast<std::int32_t>(place / width)});
            return;
        }
    }

    WalkStep stop() {
        stopped_ = true;
        return WalkStep::stop;
    }

    const EncodedFile& file_;
    bool stopped_ = false;
    bool in_group_ = false;
    std::size_t group_ = 0;
    std::size_t next_frame_ = 0;
    std::size_t groups_seen_ = 0;
    std::vector<ReadBackFinding> findings_;
    std::vector<std::uint8_t> places_;
};

}  // namespace

std::vector<ReadBackFinding> check_read_back(const EncodedFile& file) {
    MemorySource source{file.bytes};
    const auto stream = std::make_unique<SpriteStream>(source);
    const std::unique_ptr<FrameBuffers> buffers = FrameBuffers::allocate();
    ReadBack read_back{file};
    try {
        walk_frames(file.layout, *stream, *buffers, read_back);
    } catch (const DecodeFailure& failure) {
        read_back.failed(failure);
    }
    return std::move(read_back).findings();
}

}  // namespace spritegif

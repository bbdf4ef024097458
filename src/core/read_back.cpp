#include "core/read_back.hpp"

#include <algorithm>
#include <array>
#include <cstring>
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
    ReadBack(const EncodedFile& file, ByteSource& bytes) : file_(file), bytes_(bytes) {}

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
    // The first place where the raster does not read what the runs fill in raster order (bottom
    // row first, and 0 past their end), with the index meant there; nothing when all of the
    // frame's length places agree. Compared run by run: a skip run against a block of zeros, so
    // that a frame of long skipped stretches costs no walk over its places. The runs are the
    // writer's own and whole.
    struct Difference {
        std::size_t place;
        std::uint8_t meant;
    };
    std::optional<Difference> first_difference(std::span<const std::uint8_t> runs, std::span<const std::uint8_t> raster,
                                               std::size_t length) const {
        static constexpr std::array<std::uint8_t, cel_full_skip> zeros{};
        const bool cl2 = file_.layout == Layout::cl2;
        const auto differs = [&](std::size_t place, std::size_t count, const std::uint8_t* meant) -> std::optional<Difference> {
            const std::size_t shown = std::min(count, length - place);
            if (std::memcmp(raster.data() + place, meant, shown) == 0) return std::nullopt;
            const auto at = static_cast<std::size_t>(std::mismatch(meant, meant + shown, raster.data() + place).first - meant);
            return Difference{place + at, meant[at]};
        };
        std::size_t place = 0;
        for (std::size_t at = 0; at < runs.size() && place < length;) {
            const std::uint8_t control = runs[at];
            std::optional<Difference> found;
            std::size_t count = 0;
            if (cl2 ? is_cl2_skip(control) : !is_cel_literal(control)) {
                count = cl2 ? control : static_cast<std::size_t>(cel_skip_length(control));
                found = differs(place, count, zeros.data());
                at += 1;
            } else if (cl2 && is_cl2_fill(control)) {
                count = static_cast<std::size_t>(cl2_fill_length(control));
                const std::array<std::uint8_t, cl2_full_fill> fill = filled(runs[at + 1]);
                found = differs(place, count, fill.data());
                at += cl2_fill_run_size;
            } else {
                count = cl2 ? static_cast<std::size_t>(cl2_literal_length(control)) : control;
                found = differs(place, count, runs.data() + at + 1);
                at += 1 + count;
            }
            if (found) return found;
            place += std::min(count, length - place);
        }
        for (; place < length; place += std::min<std::size_t>(zeros.size(), length - place))
            if (const auto found = differs(place, zeros.size(), zeros.data())) return found;
        return std::nullopt;
    }

    static std::array<std::uint8_t, cl2_full_fill> filled(std::uint8_t index) {
        std::array<std::uint8_t, cl2_full_fill> fill;
        fill.fill(index);
        return fill;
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
        const auto width = static_cast<std::size_t>(meant.width);
        const std::size_t length = width * static_cast<std::size_t>(meant.height);
        runs_.resize(meant.runs_size);
        runs_.resize(bytes_.read_at(meant.runs_offset, runs_));
        const auto found = first_difference(runs_, decoded.raster, length);
        if (!found) return;
        findings_.push_back({.what = ReadBackFinding::What::index,
                             .group = group_,
                             .frame = index,
                             .read = decoded.raster[found->place],
                             .meant = found->meant,
                             .x = static_cast<std::int32_t>(found->place % width),
                             .y = meant.height - 1 - static_cast<std::int32_t>(found->place / width)});
    }

    WalkStep stop() {
        stopped_ = true;
        return WalkStep::stop;
    }

    const EncodedFile& file_;
    ByteSource& bytes_;
    Bytes runs_;  // the frame's runs as the file holds them
    bool stopped_ = false;
    bool in_group_ = false;
    std::size_t group_ = 0;
    std::size_t next_frame_ = 0;
    std::size_t groups_seen_ = 0;
    std::vector<ReadBackFinding> findings_;
};

}  // namespace

std::vector<ReadBackFinding> check_read_back(const EncodedFile& file) {
    MemorySource source{file.bytes};
    return check_read_back(file, source);
}

std::vector<ReadBackFinding> check_read_back(const EncodedFile& file, ByteSource& bytes) {
    const auto stream = std::make_unique<SpriteStream>(bytes);
    const std::unique_ptr<FrameBuffers> buffers = FrameBuffers::allocate();
    ReadBack read_back{file, bytes};
    try {
        walk_frames(file.layout, *stream, *buffers, read_back);
    } catch (const DecodeFailure& failure) {
        read_back.failed(failure);
    }
    return std::move(read_back).findings();
}

}  // namespace spritegif

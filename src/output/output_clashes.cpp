#include "output/output_clashes.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "fatal/fatal.hpp"
#include "fatal/walk_or_fail.hpp"

namespace spritegif {

namespace {

constexpr std::size_t least_number_digits = 3;  // numbered_name pads to three digits

class ShapeSink : public FrameSink {
public:
    explicit ShapeSink(OutputShape& shape) : shape_(shape) {}

    WalkStep begin_file(Layout layout) override {
        shape_.layout = layout;
        return WalkStep::go_on;
    }
    WalkStep begin_group(std::int32_t, std::int32_t frame_count) override {
        if (shape_.layout == Layout::cel) shape_.cel_frame_count = frame_count;
        shape_.groups.emplace_back();
        return WalkStep::go_on;
    }
    WalkStep frame(std::int32_t, std::int32_t, const DecodedFrame&) override {
        ++shape_.groups.back().frames;
        return WalkStep::go_on;
    }
    WalkStep end_group(std::int32_t, std::int32_t) override {
        shape_.groups.back().ended = true;
        return WalkStep::go_on;
    }

private:
    OutputShape& shape_;
};

// What the directories say a walk reaches where every frame decodes, as long as that stays
// within most_bounded_frames groups and frames.
class BoundSink : public FrameSink {
public:
    explicit BoundSink(OutputShape& bound) : bound_(bound) {}

    WalkStep begin_file(Layout layout) override {
        bound_.layout = layout;
        return WalkStep::go_on;
    }
    WalkStep begin_group(std::int32_t, std::int32_t frame_count) override {
        if (bound_.layout == Layout::cel) bound_.cel_frame_count = frame_count;
        const std::int32_t frames = std::max(frame_count, 0);
        if (frames > most_bounded_frames - counted_) {
            too_large_ = true;
            return WalkStep::stop;
        }
        counted_ += frames + 1;
        bound_.groups.push_back({frames, false});
        return WalkStep::go_on;
    }
    WalkStep frame(std::int32_t, std::int32_t, const DecodedFrame&) override { return WalkStep::go_on; }
    WalkStep end_group(std::int32_t, std::int32_t) override {
        bound_.groups.back().ended = true;
        return WalkStep::go_on;
    }

    bool too_large() const { return too_large_; }

private:
    OutputShape& bound_;
    std::int32_t counted_ = 0;  // groups and frames
    bool too_large_ = false;
};

// The number that numbered_name writes as exactly these digits.
std::optional<std::int32_t> written_number(std::string_view digits) {
    if (digits.size() < least_number_digits || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    if (digits.size() > least_number_digits && digits.front() == '0') return std::nullopt;
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

// "_N" or "_N_M" as numbered_name writes them: what a stem of another image must end in for the
// two to write a name alike.
bool is_numbered_suffix(std::string_view suffix) {
    if (!suffix.starts_with('_')) return false;
    suffix.remove_prefix(1);
    const std::size_t second = suffix.find('_');
    if (!written_number(suffix.substr(0, second))) return false;
    return second == std::string_view::npos || written_number(suffix.substr(second + 1));
}

// Whether the images of two stems create a name alike in the mode.
bool plans_clash(const std::string& shorter_stem, const OutputShape& shorter, const std::string& longer_stem,
                 const OutputShape& longer, OutputMode mode) {
    std::set<std::string> created;
    for (std::string& name : OutputPlan({shorter_stem, shorter_stem}, shorter.layout, mode).names_created(shorter))
        created.insert(std::move(name));
    for (const std::string& name : OutputPlan({longer_stem, longer_stem}, longer.layout, mode).names_created(longer))
        if (created.contains(name)) return true;
    return false;
}

// Equal for two places in one folder with one stem.
std::string place_key(const OutputPlace& place) {
    std::string key = place.folder ? "id " + std::to_string(place.folder->device) + ' ' + std::to_string(place.folder->inode)
                                   : "name " + place.folder_name;
    key += '\0';
    key += place.stem;
    return key;
}

}  // namespace

OutputPlace output_place(std::string_view folder_name, std::string_view stem) {
    return {identity_of_path(folder_name.empty() ? "." : std::string{folder_name}), std::string{folder_name},
            file_name_key(stem)};
}

OutputShape output_shape(Layout layout, SpriteStream& stream, FrameBuffers& buffers, GivenWidths given_widths) {
    OutputShape shape;
    ShapeSink sink{shape};
    try {
        walk_or_fail(layout, stream, buffers, sink, given_widths, PastTheEnd::fails);
    } catch (const ConversionFailed&) {
        // The conversion ends there too: what the walk reached is all that it writes.
    }
    return shape;
}

std::optional<OutputShape> output_bound(Layout layout, SpriteStream& stream) {
    OutputShape bound;
    BoundSink sink{bound};
    try {
        walk_directories(layout, stream, sink);
    } catch (const DecodeFailure&) {
        // The walk of frames fails there too, with the groups before it.
    }
    if (sink.too_large()) return std::nullopt;
    return bound;
}

std::optional<std::pair<std::size_t, std::size_t>> first_output_clash(const std::vector<OutputPlace>& places,
                                                                      const OutputShapes& shapes, OutputMode mode) {
    std::vector<std::optional<OutputShape>> decoded(places.size());
    std::vector<std::optional<std::optional<OutputShape>>> bounds(places.size());
    const auto shape = [&](std::size_t k) -> const OutputShape& {
        if (!decoded[k]) decoded[k] = shapes.shape(k);
        return *decoded[k];
    };
    // The bound where there is one, else the shape.
    const auto at_most = [&](std::size_t k) -> const OutputShape& {
        if (!bounds[k]) bounds[k] = shapes.bound(k);
        return *bounds[k] ? **bounds[k] : shape(k);
    };
    const auto clash = [&](std::size_t shorter, const std::string& shorter_stem, std::size_t longer) {
        const std::string& longer_stem = places[longer].stem;
        if (!plans_clash(shorter_stem, at_most(shorter), longer_stem, at_most(longer), mode)) return false;
        return (!*bounds[shorter] && !*bounds[longer]) ||
               plans_clash(shorter_stem, shape(shorter), longer_stem, shape(longer), mode);
    };
    std::map<std::string, std::size_t> image_of_place;
    for (std::size_t k = 0; k < places.size(); ++k) {
        const auto [known, added] = image_of_place.emplace(place_key(places[k]), k);
        if (!added) return std::pair{known->second, k};
    }
    // Each stem that ends in "_N" or "_N_M" against the image, if any, of the stem before it.
    for (std::size_t k = 0; k < places.size(); ++k) {
        const std::string& stem = places[k].stem;
        for (std::size_t cut = stem.rfind('_'), parts = 0; cut != std::string::npos && parts < 2; ++parts) {
            if (is_numbered_suffix(std::string_view{stem}.substr(cut))) {
                OutputPlace shorter_place = places[k];
                shorter_place.stem = stem.substr(0, cut);
                const auto shorter = image_of_place.find(place_key(shorter_place));
                if (shorter != image_of_place.end() && clash(shorter->second, shorter_place.stem, k))
                    return std::pair{std::min(shorter->second, k), std::max(shorter->second, k)};
            }
            cut = cut == 0 ? std::string::npos : stem.rfind('_', cut - 1);
        }
    }
    return std::nullopt;
}

}  // namespace spritegif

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

// Reads a cel file's frame count and stops before its first frame.
class BoundSink : public FrameSink {
public:
    explicit BoundSink(std::optional<std::int32_t>& frame_count) : frame_count_(frame_count) {}

    WalkStep begin_group(std::int32_t, std::int32_t frame_count) override {
        frame_count_ = frame_count;
        return WalkStep::stop;
    }
    WalkStep frame(std::int32_t, std::int32_t, const DecodedFrame&) override { return WalkStep::stop; }

private:
    std::optional<std::int32_t>& frame_count_;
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

// Whether the images of two stems write a name alike in any of the modes.
bool plans_clash(const std::string& shorter_stem, const OutputShape& shorter, const std::string& longer_stem,
                 const OutputShape& longer, std::span<const OutputMode> modes) {
    std::set<std::string> written;
    for (const OutputMode mode : modes)
        for (std::string& name : OutputPlan({shorter_stem, shorter_stem}, shorter.layout, mode).names_written(shorter))
            written.insert(std::move(name));
    for (const OutputMode mode : modes)
        for (const std::string& name : OutputPlan({longer_stem, longer_stem}, longer.layout, mode).names_written(longer))
            if (written.contains(name)) return true;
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
        walk_or_fail(layout, stream, buffers, sink, given_widths);
    } catch (const ConversionFailed&) {
        // The conversion ends there too: what the walk reached is all that it writes.
    }
    return shape;
}

std::optional<OutputShape> output_bound(Layout layout, SpriteStream& stream, FrameBuffers& buffers) {
    if (layout != Layout::cel) return std::nullopt;
    std::optional<std::int32_t> frame_count;
    BoundSink sink{frame_count};
    try {
        walk_or_fail(layout, stream, buffers, sink);
    } catch (const ConversionFailed&) {
        return std::nullopt;
    }
    if (!frame_count || *frame_count > most_bounded_frames) return std::nullopt;
    return OutputShape{Layout::cel, *frame_count, {{std::max(*frame_count, 0), true}}};
}

std::optional<std::pair<std::size_t, std::size_t>> first_output_clash(const std::vector<OutputPlace>& places,
                                                                      const OutputShapes& shapes,
                                                                      std::span<const OutputMode> modes) {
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
        if (!plans_clash(shorter_stem, at_most(shorter), longer_stem, at_most(longer), modes)) return false;
        return (!*bounds[shorter] && !*bounds[longer]) ||
               plans_clash(shorter_stem, shape(shorter), longer_stem, shape(longer), modes);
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

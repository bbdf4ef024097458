#include "output/output_clashes.hpp"

#include <algorithm>
#include <charconv>
#include <map>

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

// "_N" or "_N_M" as numbered_name writes them.
struct NumberedSuffix {
    std::int32_t group;
    std::optional<std::int32_t> frame;
};
std::optional<NumberedSuffix> numbered_suffix(std::string_view suffix) {
    if (!suffix.starts_with('_')) return std::nullopt;
    suffix.remove_prefix(1);
    const std::size_t second = suffix.find('_');
    const auto group = written_number(suffix.substr(0, second));
    if (!group) return std::nullopt;
    if (second == std::string_view::npos) return NumberedSuffix{*group, std::nullopt};
    const auto frame = written_number(suffix.substr(second + 1));
    if (!frame) return std::nullopt;
    return NumberedSuffix{*group, *frame};
}

// "<stem>.gif": a cel file's one frame, or the animation of its frames that the script names.
bool writes_plain_gif(const OutputShape& shape) {
    if (shape.layout != Layout::cel || shape.groups.empty()) return false;
    const OutputShape::Group& frames = shape.groups.front();
    return shape.cel_frame_count == 1 ? frames.frames == 1 : shape.cel_frame_count > 1 && frames.ended;
}

// "<stem>_N.gif": a cel file's frame N, or the animation of group N that the script names.
bool writes_numbered_gif(const OutputShape& shape, std::int32_t number) {
    if (number < 0) return false;
    const auto k = static_cast<std::size_t>(number);
    if (shape.layout == Layout::cel)
        return shape.cel_frame_count > 1 && !shape.groups.empty() && number < shape.groups.front().frames;
    return k < shape.groups.size() && shape.groups[k].ended;
}

// "<stem>_N_M.gif": frame M of group N of a grouped file.
std::int32_t group_frames_written(const OutputShape& shape, std::int32_t group) {
    const auto k = static_cast<std::size_t>(group);
    if (shape.layout == Layout::cel || group < 0 || k >= shape.groups.size()) return 0;
    return shape.groups[k].frames;
}

// Whether the image of the stem S and the one of the stem S + suffix write a name alike.
bool shapes_clash(const OutputShape& shorter, const OutputShape& longer, const NumberedSuffix& suffix) {
    if (suffix.frame) return writes_plain_gif(longer) && *suffix.frame < group_frames_written(shorter, suffix.group);
    if (writes_plain_gif(longer) && writes_numbered_gif(shorter, suffix.group)) return true;
    const std::int32_t frames = group_frames_written(shorter, suffix.group);
    for (std::int32_t frame = 0; frame < frames; ++frame)
        if (writes_numbered_gif(longer, frame)) return true;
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

std::optional<std::pair<std::size_t, std::size_t>> first_output_clash(
    const std::vector<OutputPlace>& places, const std::function<OutputShape(std::size_t)>& shape_of) {
    std::vector<std::optional<OutputShape>> shapes(places.size());
    const auto shape = [&](std::size_t k) -> const OutputShape& {
        if (!shapes[k]) shapes[k] = shape_of(k);
        return *shapes[k];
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
            const auto suffix = numbered_suffix(std::string_view{stem}.substr(cut));
            if (suffix) {
                OutputPlace shorter_place = places[k];
                shorter_place.stem = stem.substr(0, cut);
                const auto shorter = image_of_place.find(place_key(shorter_place));
                if (shorter != image_of_place.end() && shapes_clash(shape(shorter->second), shape(k), *suffix))
                    return std::pair{std::min(shorter->second, k), std::max(shorter->second, k)};
            }
            cut = cut == 0 ? std::string::npos : stem.rfind('_', cut - 1);
        }
    }
    return std::nullopt;
}

}  // namespace spritegif

/*
 * Writes a sheet's layout as JSON text, reads such text back with checks, and cuts the frames out
 * of the sheet's indices. Reading goes down through small helpers that carry the JSON path of the
 * value in hand, so that a refusal can name its field; they throw AtlasError, and read_atlas turns
 * it into a value. cut_frames relies on the ranges and sizes that reading has checked, and adds
 * the checks that need the sheet's own size. It then copies the pixels group by group.
 */
#include "formats/atlas.hpp"

#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/sprite_stream.hpp"

namespace spritegif {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

const char* layout_name(Layout layout) {
    switch (layout) {
    case Layout::cel: return "cel";
    case Layout::cow: return "cow";
    case Layout::cl2: return "cl2";
    }
    return "cel";
}

// ordered_json keeps the members in the order given here, where plain json would sort them by
// name.
ordered_json rectangle(const SheetRect& rect) {
    return ordered_json{{"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}};
}

ordered_json size(std::int32_t w, std::int32_t h) { return ordered_json{{"w", w}, {"h", h}}; }

// Reading: every check throws its AtlasError, which read_atlas hands back as a value.
[[noreturn]] void refuse(AtlasProblem problem, std::string field, std::string detail) {
    // The frame position starts as -1; parse puts the real one in when the error comes out of an
    // entry of frames.
    throw AtlasError{problem, std::move(field), -1, std::move(detail)};
}

// "frames[3]" and "frame" give "frames[3].frame"; at the top of the document the path is empty and
// the name stands alone, without a leading dot.
std::string member_path(const std::string& path, std::string_view name) {
    return path.empty() ? std::string{name} : path + "." + std::string{name};
}

std::string element_path(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// The result refers into the parsed document, so it must not outlive it. Callers check first that
// the value is an object: on another type the lookup finds nothing, and the error would say
// "missing" instead of naming the wrong type.
const json& member(const json& object, std::string_view name, const std::string& path) {
    const auto found = object.find(name);
    if (found == object.end()) refuse(AtlasProblem::missing_field, member_path(path, name), "missing");
    return *found;
}

// The caller makes the type test and passes its outcome as right; the same reference comes back,
// so that a get can follow in the same expression.
const json& of_type(const json& value, bool right, const std::string& path, const char* wanted) {
    if (!right) refuse(AtlasProblem::wrong_type, path, std::string{"not "} + wanted);
    return value;
}

const json& object_member(const json& object, std::string_view name, const std::string& path) {
    const json& value = member(object, name, path);
    return of_type(value, value.is_object(), member_path(path, name), "an object");
}

const json& array_member(const json& object, std::string_view name, const std::string& path) {
    const json& value = member(object, name, path);
    return of_type(value, value.is_array(), member_path(path, name), "an array");
}

std::string string_member(const json& object, std::string_view name, const std::string& path) {
    const json& value = member(object, name, path);
    return of_type(value, value.is_string(), member_path(path, name), "a string").get<std::string>();
}

// Only a missing member gives the absent value. One that is there with another type, null
// included, is refused.
bool bool_member(const json& object, std::string_view name, const std::string& path, bool absent) {
    const auto found = object.find(name);
    if (found == object.end()) return absent;
    const json& value = *found;
    return of_type(value, value.is_boolean(), member_path(path, name), "true or false").get<bool>();
}

// An integer member; one too large for 64 bits reads as the largest, which every range refuses.
std::int64_t integer_member(const json& object, std::string_view name, const std::string& path) {
    const json& value = member(object, name, path);
    // True for signed and unsigned integers alike. A number written as 1.0 is floating point and
    // refused, and so is a literal beyond the unsigned 64-bit range, which the parser stores as
    // floating point.
    of_type(value, value.is_number_integer(), member_path(path, name), "an integer");
    // The parser stores numbers without a minus sign as unsigned, so this is the usual way
    // through. 9223372036854775808, one more than the signed type holds, is cut to
    // 9223372036854775807 instead of turning negative.
    if (value.is_number_unsigned()) {
        const auto unsigned_value = value.get<std::uint64_t>();
        constexpr auto largest = std::numeric_limits<std::int64_t>::max();
        return unsigned_value > static_cast<std::uint64_t>(largest) ? largest : static_cast<std::int64_t>(unsigned_value);
    }
    return value.get<std::int64_t>();
}

// The value is compared while still 64 bits wide, so the cast at the end loses nothing. least must
// be 0 or 1, as the message for a small value knows these two alone.
std::int32_t bounded_member(const json& object, std::string_view name, const std::string& path, std::int64_t least) {
    const std::int64_t value = integer_member(object, name, path);
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    if (value < least)
        refuse(AtlasProblem::bad_value, member_path(path, name), least == 0 ? "negative" : "less than 1");
    if (value > largest) refuse(AtlasProblem::bad_value, member_path(path, name), "too large");
    return static_cast<std::int32_t>(value);
}

SheetRect rectangle_member(const json& object, std::string_view name, const std::string& path) {
    const json& value = object_member(object, name, path);
    const std::string at = member_path(path, name);
    // Braces evaluate from left to right, so of several bad members the first in the order x, y,
    // w, h is reported. A rectangle that passes has no negative corner and holds at least one
    // pixel, which the later bounds checks build on.
    return SheetRect{bounded_member(value, "x", at, 0), bounded_member(value, "y", at, 0),
                     bounded_member(value, "w", at, 1), bounded_member(value, "h", at, 1)};
}

std::string size_text(std::int32_t w, std::int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string rectangle_text(const SheetRect& rect) {
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + size_text(rect.w, rect.h);
}

// Fills both halves of a cell: frame is the place in the sheet, source the part of the full-size
// frame that it covers. After a return the two have equal width and height, and source lies within
// source_width by source_height, so cut_frames can copy rows without checking them again.
SheetCell read_frame(const json& entry, const std::string& path) {
    of_type(entry, entry.is_object(), path, "an object");
    SheetCell cell;
    cell.frame = rectangle_member(entry, "frame", path);
    if (bool_member(entry, "rotated", path, false))
        refuse(AtlasProblem::bad_value, member_path(path, "rotated"), "a rotated frame is not read");
    // Without "trimmed" the frame counts as whole, and spriteSourceSize and sourceSize are not
    // looked at even if they are there.
    cell.trimmed = bool_member(entry, "trimmed", path, false);
    if (cell.trimmed) {
        cell.source = rectangle_member(entry, "spriteSourceSize", path);
        const json& source_size = object_member(entry, "sourceSize", path);
        const std::string at = member_path(path, "sourceSize");
        cell.source_width = bounded_member(source_size, "w", at, 1);
        cell.source_height = bounded_member(source_size, "h", at, 1);
        if (cell.source.w != cell.frame.w || cell.source.h != cell.frame.h)
            refuse(AtlasProblem::trim_outside_frame, member_path(path, "spriteSourceSize"),
                   size_text(cell.source.w, cell.source.h) + " is not the size of frame, " +
                       size_text(cell.frame.w, cell.frame.h));
        // Subtracting keeps the sum of two large numbers from overflowing. With a source 10 wide
        // in a frame of 12, x may be at most 2. If the source is wider than the frame the
        // difference is negative, and x, being at least 0, is refused too.
        if (cell.source.x > cell.source_width - cell.source.w || cell.source.y > cell.source_height - cell.source.h)
            refuse(AtlasProblem::trim_outside_frame, member_path(path, "spriteSourceSize"),
                   rectangle_text(cell.source) + " leaves the " + size_text(cell.source_width, cell.source_height) +
                       " of sourceSize");
    } else {
        // An untrimmed frame is its own source: corner 0,0 and the same size, so that cutting
        // needs no second case.
        cell.source = SheetRect{0, 0, cell.frame.w, cell.frame.h};
        cell.source_width = cell.frame.w;
        cell.source_height = cell.frame.h;
    }
    // Made for trimmed and untrimmed frames alike. One factor is widened first, since 65536 x
    // 65536 no longer fits 32 bits.
    if (std::int64_t{cell.source_width} * cell.source_height > static_cast<std::int64_t>(raster_size))
        refuse(AtlasProblem::frame_too_big, path,
               "a frame of " + size_text(cell.source_width, cell.source_height) +
                   " is larger than a sprite frame may be (" + std::to_string(raster_size) + " pixels)");
    return cell;
}

// Turns each inclusive from..to into a first frame and a count: from 2 to 4 becomes first 2, count
// 3. Without frameTags the list is empty, which is no error here; cut_frames refuses the untagged
// frames if the file is a grouped one.
std::vector<AtlasGroup> read_tags(const json& meta, std::int64_t frame_count) {
    std::vector<AtlasGroup> tags;
    if (!meta.contains("frameTags")) return tags;
    const json& list = array_member(meta, "frameTags", "meta");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = element_path("meta.frameTags", i);
        const json& tag = of_type(list[i], list[i].is_object(), path, "an object");
        std::string name = string_member(tag, "name", path);
        const std::int64_t from = integer_member(tag, "from", path);
        const std::int64_t to = integer_member(tag, "to", path);
        // Once this holds, both ends are positions in frames, and to - from + 1 is at least 1.
        // Tags are not compared with each other, so two of them may share a frame.
        if (from < 0 || to < from || to >= frame_count)
            refuse(AtlasProblem::tag_outside_frames, path,
                   "from " + std::to_string(from) + " to " + std::to_string(to) + " is no range of the " +
                       std::to_string(frame_count) + " frames");
        tags.push_back(AtlasGroup{std::move(name),
                                  FrameRange{static_cast<std::int32_t>(from), static_cast<std::int32_t>(to - from + 1)}});
    }
    return tags;
}

// The tags with the groups of no frames in their places: the list names every tag, in order.
std::vector<AtlasGroup> place_empty_groups(const json& meta, std::vector<AtlasGroup> tags) {
    // An atlas without our own list, such as one from another tool, has its tags as its groups.
    if (!meta.contains("spritegif")) return tags;
    const json& ours = object_member(meta, "spritegif", "meta");
    if (!ours.contains("groups")) return tags;
    const json& list = array_member(ours, "groups", "meta.spritegif");
    std::vector<AtlasGroup> groups;
    // Position of the tag that the list must name next, and so also the number of tags placed so
    // far. Tags "walk" and "run" with the list "walk", frames 0, "run" give three groups, the
    // middle one empty.
    std::size_t next_tag = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = element_path("meta.spritegif.groups", i);
        const json& entry = of_type(list[i], list[i].is_object(), path, "an object");
        if (entry.contains("tag")) {
            const std::string name = string_member(entry, "tag", path);
            // Must come before the name is compared, which would otherwise index past the end of
            // tags.
            if (next_tag == tags.size())
                refuse(AtlasProblem::groups_disagree, path, "tag \"" + name + "\" is past the last of meta.frameTags");
            if (name != tags[next_tag].tag)
                refuse(AtlasProblem::groups_disagree, path,
                       "tag \"" + name + "\" where meta.frameTags has \"" + tags[next_tag].tag + "\"");
            groups.push_back(std::move(tags[next_tag++]));
        } else {
            // A group without a tag has nowhere to say which frames it holds, so no count but 0
            // can be taken.
            if (integer_member(entry, "frames", path) != 0)
                refuse(AtlasProblem::bad_value, member_path(path, "frames"), "not 0");
            groups.push_back(AtlasGroup{});
        }
    }
    // Tags left over would lose their frames without a word, so the list has to use up every one.
    if (next_tag != tags.size())
        refuse(AtlasProblem::groups_disagree, "meta.spritegif.groups",
               "names " + std::to_string(next_tag) + " of the " + std::to_string(tags.size()) + " tags of meta.frameTags");
    return groups;
}

// Frames are read before meta, since the tags' ranges are checked against the number of frames.
// Text after a syntax error is not looked at, and empty text is such an error too.
Atlas parse(std::string_view text) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& error) {
        refuse(AtlasProblem::not_json, "", "not JSON: syntax error at byte " + std::to_string(error.byte));
    }
    of_type(document, document.is_object(), "", "an object");
    Atlas atlas;
    const json& frames = array_member(document, "frames", "");
    // Refused at once, so the code after it can count on at least one frame.
    if (frames.empty()) refuse(AtlasProblem::bad_value, "frames", "empty");
    for (std::size_t i = 0; i < frames.size(); ++i) {
        try {
            atlas.frames.push_back(read_frame(frames[i], element_path("frames", i)));
        } catch (AtlasError& error) {
            // The error is caught by reference and the same object thrown on, so the position set
            // here reaches read_atlas.
            error.frame = static_cast<std::int64_t>(i);
            throw;
        }
    }
    const json& meta = object_member(document, "meta", "");
    atlas.image = string_member(meta, "image", "meta");
    atlas.groups = place_empty_groups(meta, read_tags(meta, static_cast<std::int64_t>(atlas.frames.size())));
    return atlas;
}

}  // namespace

std::string write_atlas(const SheetLayout& layout, const AtlasSource& source) {
    // From hundredths of a second to milliseconds, so the default delay of 20 is written as 200.
    // Widened first, so that a large delay does not overflow.
    const std::int64_t duration = std::int64_t{source.delay} * 10;
    ordered_json frames = ordered_json::array();
    for (std::size_t i = 0; i < layout.cells.size(); ++i) {
        const SheetCell& cell = layout.cells[i];
        frames.push_back(ordered_json{{"filename", std::to_string(i)},
                                      {"frame", rectangle(cell.frame)},
                                      {"rotated", false},
                                      {"trimmed", cell.trimmed},
                                      {"spriteSourceSize", rectangle(cell.source)},
                                      {"sourceSize", size(cell.source_width, cell.source_height)},
                                      {"duration", duration}});
    }
    ordered_json tags = ordered_json::array();
    ordered_json groups = ordered_json::array();
    ordered_json animations = ordered_json::object();
    for (std::size_t a = 0; a < layout.animations.size(); ++a) {
        const FrameRange& range = layout.animations[a];
        // An inclusive range cannot express no frames, so an empty group gets no tag, just its
        // place in the groups list. Its name is not looked up.
        if (range.count == 0) {
            groups.push_back(ordered_json{{"frames", 0}});
            continue;
        }
        // Names go by the animation's position with the empty groups counted in, so a name after
        // an empty group keeps its own index. at() throws std::out_of_range if names is too short.
        const std::string& name = source.names.at(a);
        // A range with first 2 and count 3 is written as from 2 to 4, and its animation lists "2",
        // "3" and "4", the same texts as the frames' filename members.
        tags.push_back(ordered_json{{"name", name},
                                    {"from", range.first},
                                    {"to", range.first + range.count - 1},
                                    {"direction", "forward"}});
        groups.push_back(ordered_json{{"tag", name}});
        ordered_json frame_names = ordered_json::array();
        for (std::int32_t f = range.first; f < range.first + range.count; ++f) frame_names.push_back(std::to_string(f));
        // Keyed by name: if two animations share one, the later list replaces the earlier here,
        // while frameTags and groups keep both.
        animations[name] = std::move(frame_names);
    }
    // A braced list made up of pairs that each start with a string becomes a JSON object, its
    // members in this order.
    const ordered_json atlas{
        {"frames", std::move(frames)},
        {"meta",
         {{"app", "spritegif"},
          {"version", SPRITEGIF_VERSION},
          {"image", source.image},
          {"format", "I8"},
          {"size", size(layout.width, layout.height)},
          {"scale", "1"},
          {"frameTags", std::move(tags)},
          {"spritegif", {{"layout", layout_name(source.layout)}, {"groups", std::move(groups)}}}}},
        {"animations", std::move(animations)},
    };
    // Indented by 2, with characters outside ASCII written as they are. Without the replace
    // handler, dump would throw at a name that is not valid UTF-8.
    return atlas.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::string atlas_error_text(const AtlasError& error) {
    return error.field.empty() ? error.detail : error.field + ": " + error.detail;
}

// On an error the atlas handed back is empty, not the part read so far, so callers must look at
// error first. Exceptions other than AtlasError pass through.
AtlasReading read_atlas(std::string_view text) {
    try {
        return AtlasReading{parse(text), std::nullopt};
    } catch (AtlasError& error) {
        return AtlasReading{Atlas{}, std::move(error)};
    }
}

// Checks everything before copying anything, so an error comes with no groups. The atlas must have
// passed read_atlas, and sheet must hold at least sheet_width times sheet_height indices, as the
// copy relies on both.
CutFrames cut_frames(const Atlas& atlas, Layout layout, std::span<const std::uint8_t> sheet,
                     std::int32_t sheet_width, std::int32_t sheet_height) {
    for (std::size_t i = 0; i < atlas.frames.size(); ++i) {
        const SheetRect& rect = atlas.frames[i].frame;
        // Subtracted for the same reason as in read_frame. In a sheet 100 wide, a frame of 30 may
        // start at 70 but not at 71; one wider than the sheet gives a negative limit and is
        // refused at any x.
        if (rect.x > sheet_width - rect.w || rect.y > sheet_height - rect.h)
            return CutFrames{{},
                             AtlasError{AtlasProblem::outside_sheet, element_path("frames", i) + ".frame",
                                        static_cast<std::int64_t>(i),
                                        "rectangle " + rectangle_text(rect) + " outside the " +
                                            size_text(sheet_width, sheet_height) + " sheet"}};
    }
    std::vector<AtlasGroup> groups;
    if (layout == Layout::cel) {
        // The tags play no part in a cel file, so untagged frames are taken as well.
        groups.push_back(AtlasGroup{"", FrameRange{0, static_cast<std::int32_t>(atlas.frames.size())}});
    } else {
        groups = atlas.groups;
        // One mark per frame, all false at first. A frame in several groups is simply marked
        // again, and is cut once for each of them below.
        std::vector<bool> grouped(atlas.frames.size());
        for (const AtlasGroup& group : groups)
            for (std::int32_t f = group.frames.first; f < group.frames.first + group.frames.count; ++f)
                grouped[static_cast<std::size_t>(f)] = true;
        // Goes in order of position, so the first untagged frame is the one reported.
        for (std::size_t i = 0; i < grouped.size(); ++i)
            if (!grouped[i])
                return CutFrames{{},
                                 AtlasError{AtlasProblem::untagged_frame, element_path("frames", i),
                                            static_cast<std::int64_t>(i), "in no tag of meta.frameTags"}};
    }
    // Offset of a pixel in rows of the given width: x 3, y 2 at width 100 is 203. The casts come
    // before the product, so it is not limited to 32 bits.
    const auto at = [](std::int32_t x, std::int32_t y, std::int32_t width) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    };
    CutFrames cut;
    for (const AtlasGroup& group : groups) {
        // Made even for a group of no frames, so that the groups keep their positions.
        std::vector<Picture>& frames = cut.groups.emplace_back();
        for (std::int32_t f = group.frames.first; f < group.frames.first + group.frames.count; ++f) {
            const SheetCell& cell = atlas.frames[static_cast<std::size_t>(f)];
            Picture& frame = frames.emplace_back();
            frame.width = cell.source_width;
            frame.height = cell.source_height;
            // The new pixels start as index 0, and the copy covers the source rectangle alone, so
            // a trimmed border stays 0.
            frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
            // Row by row, since the sheet and the frame have different widths. With the source at
            // 3,1 in a frame 8 wide, row 0 goes to offset 11 and row 1 to 19.
            for (std::int32_t row = 0; row < cell.frame.h; ++row)
                std::memcpy(frame.pixels.data() + at(cell.source.x, cell.source.y + row, frame.width),
                            sheet.data() + at(cell.frame.x, cell.frame.y + row, sheet_width),
                            static_cast<std::size_t>(cell.frame.w));
        }
    }
    return cut;
}

}  // namespace spritegif

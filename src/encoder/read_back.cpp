#include "encoder/read_back.hpp"

#include <cstdarg>
#include <cstdio>

#include "fatal/fatal.hpp"
#include "sprite/cel.hpp"
#include "sprite/cl2.hpp"
#include "sprite/sprite_stream.hpp"

namespace spritegif {

namespace {

// The lines of everything that would come back wrong, gathered for the caller.
std::string wrong_lines;

[[gnu::format(printf, 1, 2)]] void report(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0) {
        const std::size_t start = wrong_lines.size();
        wrong_lines.resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(wrong_lines.data() + start, static_cast<std::size_t>(length) + 1, format, again);
        wrong_lines.pop_back();  // the terminator
    }
    va_end(again);
}

// The widths a CL2 reader tries for a first frame: the divisors of its length from 5 to the
// length - 6. A first frame without one ends spritegif with "no widths", so it is reported here
// instead of being decoded.
constexpr std::int32_t narrowest_candidate = 5;
constexpr std::int32_t widest_candidate_below_length = 6;

bool has_overlap_candidate(std::int32_t length) {
    for (std::int32_t width = narrowest_candidate; width <= length - widest_candidate_below_length; ++width)
        if (length % width == 0) return true;
    return false;
}

// "frame 2" in a cel file, "frame 2 of group 1" in a grouped one.
std::string frame_name(const EncodedFile& file, std::size_t group, std::size_t frame) {
    std::string name = "frame " + std::to_string(frame);
    if (file.type != "cel") name += " of group " + std::to_string(group);
    return name;
}

// Compares the frame just decoded into the frame_raster with its picture.
bool same_frame(const DecodedFrame& decoded, const EncodedFrame& meant, const std::string& name) {
    const Picture& picture = meant.picture;
    if (decoded.width != picture.width || decoded.height != picture.height) {
        report("%s: %s would be read back %d x %d, not %d x %d\n", meant.label.c_str(), name.c_str(),
                     decoded.width, decoded.height, picture.width, picture.height);
        return false;
    }
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::size_t place = static_cast<std::size_t>(picture.height - 1 - y) * static_cast<std::size_t>(picture.width) +
                                      static_cast<std::size_t>(x);
            if (frame_raster[place] == picture.at(x, y)) continue;
            report("%s: %s would be read back with index %d at %d,%d, not %d\n", meant.label.c_str(),
                         name.c_str(), frame_raster[place], x, y, picture.at(x, y));
            return false;
        }
    return true;
}

bool same_count(std::int32_t count, std::size_t meant, const char* what, const std::string& where) {
    if (count >= 0 && static_cast<std::size_t>(count) == meant) return true;
    report("%s would be read back with %d %s, not %zu\n", where.c_str(), count, what, meant);
    return false;
}

bool check_cel_file(std::FILE* stream, const EncodedFile& file) {
    const std::vector<EncodedFrame>& frames = file.groups.front().frames;
    seek_to(stream, 0);
    const auto count = static_cast<std::int32_t>(read_u32(stream));
    if (!same_count(count, frames.size(), "frames", "the file")) return false;
    bool right = true;
    for (std::int32_t frame = 0; frame < count; ++frame) {
        const auto k = static_cast<std::size_t>(frame);
        right = same_frame(decode_cel_frame(stream, frame, count, 0), frames[k], frame_name(file, 0, k)) && right;
    }
    return right;
}

// The frames of one group at group_offset, as the grouped walkers decode them.
bool check_group(std::FILE* stream, const EncodedFile& file, std::size_t group, std::uint32_t group_offset,
                 std::int32_t count) {
    const std::vector<EncodedFrame>& frames = file.groups[group].frames;
    bool right = true;
    for (std::int32_t frame = 0; frame < count; ++frame) {
        const auto k = static_cast<std::size_t>(frame);
        const std::string name = frame_name(file, group, k);
        if (file.type == "cow") {
            right = same_frame(decode_cel_frame(stream, frame, count, group_offset), frames[k], name) && right;
            continue;
        }
        const Picture& picture = frames[k].picture;
        if (frame == 0 && !has_overlap_candidate(picture.width * picture.height)) {
            report("%s: %s would not be read back: no widths\n", frames[k].label.c_str(), name.c_str());
            return false;
        }
        right = same_frame(decode_cl2_frame(stream, frame, group_offset), frames[k], name) && right;
    }
    return right;
}

// The chain of a cow file and the directories of a cl2 file, walked as spritegif walks them.
bool check_grouped_file(std::FILE* stream, const EncodedFile& file) {
    const std::uint32_t size = file_size(stream);
    std::uint32_t group_offset = grouped_file_header_size;
    std::size_t groups_read = 0;
    bool right = true;
    while (file.type == "cl2" || group_offset < size) {
        const std::size_t group = groups_read++;
        if (group == file.groups.size()) {
            report("the file would be read back with more than %zu groups\n", file.groups.size());
            return false;
        }
        seek_to(stream, group_offset);
        const auto count = static_cast<std::int32_t>(read_u32(stream));
        if (!same_count(count, file.groups[group].frames.size(), "frames", "group " + std::to_string(group))) return false;
        right = check_group(stream, file, group, group_offset, count) && right;
        const auto end_word = static_cast<std::uint32_t>(count);
        seek_to(stream, directory_word_offset(group_offset, end_word));
        const std::uint32_t group_end = group_offset + read_u32(stream);
        if (file.type == "cow") {
            if (group_end <= group_offset) break;
            group_offset = group_end;
        } else {
            if (group_end >= size) break;
            group_offset = directory_word_offset(group_offset, end_word + 1);
        }
    }
    if (groups_read != file.groups.size()) {
        report("the file would be read back with %zu groups, not %zu\n", groups_read, file.groups.size());
        return false;
    }
    return right;
}

}  // namespace

void check_encodable(const EncodedFile& file) {
    if (file.type != "cl2") return;
    for (std::size_t group = 0; group < file.groups.size(); ++group) {
        const std::vector<EncodedFrame>& frames = file.groups[group].frames;
        for (const EncodedFrame& frame : frames)
            if (frame.picture.width != frames.front().picture.width)
                fatal("%s: %d pixels wide, but frame 0 of group %zu is %d wide; a cl2 group has one width\n",
                      frame.label.c_str(), frame.picture.width, group, frames.front().picture.width);
    }
}

std::string check_read_back(const std::string& path, const EncodedFile& file) {
    std::FILE* stream = std::fopen(path.c_str(), "rbe");
    if (stream == nullptr) fatal("can't read %s back\n", path.c_str());
    wrong_lines.clear();
    const bool right = file.type == "cel" ? check_cel_file(stream, file) : check_grouped_file(stream, file);
    std::fclose(stream);
    return right ? std::string{} : wrong_lines;
}

}  // namespace spritegif

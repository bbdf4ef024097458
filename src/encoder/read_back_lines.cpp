/*
 * Words the findings of the read-back check for the person encoding. One loop picks a sentence by
 * the kind of finding, while small helpers name the frame or group to suit the file's layout, so
 * that a cel file's lines speak of no groups. The text gathers in one string that is handed back;
 * nothing is printed here.
 */
#include "encoder/read_back_lines.hpp"

#include <cstdarg>

#include "fatal/fatal.hpp"
#include "fatal/walk_or_fail.hpp"

namespace spritegif {

namespace {

// Appends exactly what the format gives, with no newline of its own, so one line can be built from
// several calls. The attribute lets the compiler check arguments against the format.
[[gnu::format(printf, 2, 3)]] void add_line(std::string& lines, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    lines += formatted(format, arguments);
    va_end(arguments);
}

// "frame 2" in a cel file, "frame 2 of group 1" in a grouped one.
std::string frame_name(const EncodedFile& file, std::size_t group, std::size_t frame) {
    std::string name = "frame " + std::to_string(frame);
    if (file.layout != Layout::cel) name += " of group " + std::to_string(group);
    return name;
}

// "the file" for a cel file, "group 1" in a grouped one.
std::string group_name(const EncodedFile& file, std::size_t group) {
    return file.layout == Layout::cel ? "the file" : "group " + std::to_string(group);
}

// Why a cl2 group's frame 0 comes back at another width, and how to read it right all the same.
const char* why_read_at_another_width(Cl2Plan plan) {
    // A null result means there is nothing to explain, and the caller has to test for it before
    // printing.
    switch (plan) {
    case Cl2Plan::no_candidate: return "a cl2 reader takes only widths from 5 that divide the length and leave two rows";
    case Cl2Plan::nothing_to_draw: return "no runs can show its width, as it has no transparent pixel and a frame drawn all over reads at the narrowest width";
    case Cl2Plan::not_found: return "the search found no runs that show its width";
    case Cl2Plan::read_right: break;
    }
    return nullptr;
}

}  // namespace

std::string read_back_lines(const std::vector<ReadBackFinding>& findings, const EncodedFile& file,
                            const std::vector<std::vector<std::string>>& labels) {
    using What = ReadBackFinding::What;
    std::string lines;
    for (const ReadBackFinding& finding : findings) {
        const std::size_t group = finding.group;
        // A finding about a whole group has no frame; 0 merely stands in here, so walk_failed
        // tests finding.frame again before naming one.
        const std::size_t frame = finding.frame.value_or(0);
        // The group is tested first because the frame test indexes with it. Labels are then read
        // at the same places, so they must have the shape of file.groups.
        const bool known = group < file.groups.size() && frame < file.groups[group].frames.size();
        const std::string label = known ? labels[group][frame] : std::string{};
        switch (finding.what) {
        case What::group_past_the_last:
            add_line(lines, "the file would be read back with more than %llu groups\n",
                     static_cast<unsigned long long>(file.groups.size()));
            break;
        case What::frame_count:
            add_line(lines, "%s would be read back with %lld frames, not %lld\n", group_name(file, group).c_str(),
                     static_cast<long long>(finding.read), static_cast<long long>(finding.meant));
            break;
        case What::group_count:
            add_line(lines, "the file would be read back with %lld groups, not %lld\n", static_cast<long long>(finding.read),
                     static_cast<long long>(finding.meant));
            break;
        case What::size: {
            const EncodedFrame& meant = file.groups[group].frames[frame];
            // Only frame 0 gets a reason: the later frames of a cl2 group are read at its width.
            const char* why = frame == 0 && file.layout == Layout::cl2 ? why_read_at_another_width(meant.plan) : nullptr;
            add_line(lines, "%s: %s would be read back %d x %d, not %d x %d", label.c_str(),
                     frame_name(file, group, frame).c_str(), finding.width, finding.height, meant.width, meant.height);
            // The newline waits until after this, so the reason joins the same line: a 6 x 4 frame
            // read as 8 x 3 gives "8 x 3, not 6 x 4: ...; spritegif -w 6 reads it right".
            if (why != nullptr) add_line(lines, ": %s; spritegif -w %d reads it right", why, meant.width);
            lines += '\n';
            break;
        }
        case What::index:
            add_line(lines, "%s: %s would be read back with index %lld at %d,%d, not %lld\n", label.c_str(),
                     frame_name(file, group, frame).c_str(), static_cast<long long>(finding.read), finding.x, finding.y,
                     static_cast<long long>(finding.meant));
            break;
        case What::walk_failed: {
            std::string reason = finding.failure ? failure_line(*finding.failure) : std::string{};
            // A failure's line may bring its own newline; dropping it avoids a blank line after
            // the one added below.
            if (!reason.empty() && reason.back() == '\n') reason.pop_back();
            std::string where = group_name(file, group);
            if (finding.frame) {
                where = frame_name(file, group, frame);
                if (known) where = label + ": " + where;
            }
            add_line(lines, "%s would not be read back: %s\n", where.c_str(), reason.c_str());
            break;
        }
        }
    }
    return lines;
}

}  // namespace spritegif

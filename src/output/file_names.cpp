/*
 * Builds output paths from the image path and quotes names for shell or batch scripts. A base name
 * comes from base_name_of or output_base_name; group_output adds the group number for grouped
 * files, and frame_file_name then adds the frame number and the extension. Quoting is a separate
 * step on a finished name, in the form that the platform's command interpreter reads.
 */
#include "output/file_names.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/platform.hpp"

namespace spritegif {

namespace {

std::size_t last_component_start(std::string_view path) {
    const std::size_t last_separator = path.find_last_of(path_separators());
    return last_separator == std::string_view::npos ? 0 : last_separator + 1;
}

}  // namespace

std::string base_name_of(std::string_view image_path) {
    const std::size_t component_start = last_component_start(image_path);
    // A last component shorter than characters_cut is removed whole, but the cut never reaches
    // into the directory part.
    const std::size_t cut = std::min(characters_cut, image_path.size() - component_start);
    return std::string{image_path.substr(0, image_path.size() - cut)};
}

std::string image_stem(std::string_view image_path) {
    const std::string_view component = image_path.substr(last_component_start(image_path));
    // Only the last dot counts: "a.b.cel" gives "a.b". Without a dot, rfind gives npos and substr
    // keeps the whole component.
    return std::string{component.substr(0, component.rfind('.'))};
}

std::string output_base_name(std::string_view image_path, std::optional<std::string_view> output_directory) {
    std::string base{output_directory ? *output_directory : image_path.substr(0, last_component_start(image_path))};
    // An empty base stays empty: a slash here would move the output to the root directory.
    if (!base.empty() && path_separators().find(base.back()) == std::string_view::npos) base += '/';
    return base + image_stem(image_path);
}

std::string numbered_name(std::string_view stem, std::int32_t number) {
    std::array<char, 16> digits{};
    // The precision pads but never shortens: 7 gives "007", 1234 gives "1234". Any 32-bit number
    // fits, with sign and terminator, in 12 characters.
    std::snprintf(digits.data(), digits.size(), "%.3d", number);
    std::string name{stem};
    name += '_';
    name += digits.data();
    return name;
}

std::string frame_file_name(std::string_view output_name, std::int32_t frame_number) {
    std::string name = frame_number == no_frame_number ? std::string{output_name}
                                                       : numbered_name(output_name, frame_number);
    name += ".gif";
    return name;
}

GroupOutput group_output(std::string_view base_name, bool grouped, std::int32_t group, std::int32_t frame_count) {
    // An ungrouped file numbers its frames only when there are several; a grouped one does so even
    // for a single frame.
    if (!grouped) return {std::string{base_name}, frame_count > 1};
    return {numbered_name(base_name, group), true};
}

namespace {

bool is_alphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr std::string_view shell_safe_punctuation = "_-.,/+:@%";
// Characters that the batch interpreter splits or interprets outside double quotes.
constexpr std::string_view batch_syntax = " &|<>^(),;=%!";
// A double quote ends the quoting; * and ? stay wildcards for del inside quotes.
constexpr std::string_view batch_unquotable = "\"*?";

}  // namespace

std::string quote_for_shell(std::string_view name) {
    // An empty name needs the quotes, or the argument would vanish from the command.
    bool plain = !name.empty();
    for (const char c : name)
        if (!is_alphanumeric(c) && shell_safe_punctuation.find(c) == std::string_view::npos) plain = false;
    if (plain) return std::string{name};
    std::string quoted = "'";
    for (const char c : name) {
        // Nothing can be escaped inside single quotes, so the quoting closes, adds an escaped
        // quote and reopens: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string quoted_for_interpreter(std::string_view name) {
    return command_interpreter() == CommandInterpreter::windows_batch ? quote_for_batch(name) : quote_for_shell(name);
}

bool batch_quotable(std::string_view name) {
    if (name.starts_with('-')) return false;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the control
        // character test without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (batch_unquotable.find(c) != std::string_view::npos || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

// A double quote is copied unchanged, so the name must already have passed batch_quotable.
std::string quote_for_batch(std::string_view name) {
    if (name.find_first_of(batch_syntax) == std::string_view::npos) return std::string{name};
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '%') quoted += '%';  // a batch file reads %% as one %
    }
    quoted += '"';
    return quoted;
}

}  // namespace spritegif

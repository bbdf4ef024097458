#include "core/palette.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace spritegif {

namespace {

constexpr std::string_view jasc_first_line = "JASC-PAL";
constexpr std::string_view jasc_version = "0100";
constexpr std::string_view gimp_first_line = "GIMP Palette";
constexpr std::uint32_t largest_colour_value = 255;
constexpr std::size_t act_count_at = palette_size;
// Some editors start a text file with the byte order mark of UTF-8.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The lines of a text, each without its line end; a line end at the very end starts no line.
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}

    // The next line, or nothing at the end of the text.
    std::optional<std::string_view> next() {
        if (rest_.empty()) return std::nullopt;
        const std::size_t end = std::min(rest_.find('\n'), rest_.size());
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(std::min(end + 1, rest_.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        ++number_;
        return line;
    }
    // The number of the line that next gave last, from 1.
    std::size_t number() const { return number_; }

private:
    std::string_view rest_;
    std::size_t number_ = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view without_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The decimal number at the start of text (after blanks), which it passes; nothing where there
// is none or it is over largest.
std::optional<std::uint32_t> take_number(std::string_view& text, std::uint32_t largest) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    std::size_t digits = 0;
    std::uint32_t value = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
        if (value > largest) return std::nullopt;
    }
    if (digits == 0 || (digits < text.size() && !is_blank(text[digits]))) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

[[noreturn]] void damaged(std::size_t line, std::string reason) { throw PaletteFailure{line, std::move(reason)}; }

// "R G B" at the start of the line into entry `entry`; the rest of the line is left.
std::string_view take_colour(std::string_view line, std::size_t line_number, Palette& colours, std::size_t entry) {
    for (std::size_t channel = 0; channel < palette_entry_size; ++channel) {
        const auto value = take_number(line, largest_colour_value);
        if (!value) damaged(line_number, "red, green and blue of 0 to 255 wanted");
        colours[entry * palette_entry_size + channel] = static_cast<std::uint8_t>(*value);
    }
    return line;
}

std::string too_many_colours() { return "more than " + std::to_string(palette_entries) + " colours"; }

Palette jasc_colours(Lines& lines) {
    const auto version = lines.next();
    if (!version || without_blanks(*version) != jasc_version) damaged(2, "the version 0100 wanted");
    std::string_view count_text = lines.next().value_or("");
    const auto count = take_number(count_text, palette_entries);
    if (!count || !without_blanks(count_text).empty()) damaged(3, "a colour count of 0 to 256 wanted");
    Palette colours{};
    for (std::size_t entry = 0; entry < *count; ++entry) {
        const auto line = lines.next();
        if (!line)
            damaged(lines.number() + 1, "the file ends after " + std::to_string(entry) + " of " +
                                            std::to_string(*count) + " colours");
        std::string_view rest = take_colour(*line, lines.number(), colours, entry);
        // Some programs write an alpha after the colour; it has no place in a palette here.
        if (!without_blanks(rest).empty()) take_number(rest, largest_colour_value);
        if (!without_blanks(rest).empty()) damaged(lines.number(), "red, green and blue of 0 to 255 wanted");
    }
    while (const auto line = lines.next())
        if (!without_blanks(*line).empty()) damaged(lines.number(), "more colours than the count, " + std::to_string(*count));
    return colours;
}

Palette gimp_colours(Lines& lines) {
    Palette colours{};
    std::size_t entry = 0;
    while (const auto next = lines.next()) {
        const std::string_view line = without_blanks(*next);
        if (line.empty() || line.starts_with('#') || line.starts_with("Name:") || line.starts_with("Columns:")) continue;
        if (entry == palette_entries) damaged(lines.number(), too_many_colours());
        // The rest of the line is the colour's name.
        take_colour(line, lines.number(), colours, entry++);
    }
    return colours;
}

Palette act_colours(std::span<const std::uint8_t> bytes) {
    const std::size_t count = std::size_t{bytes[act_count_at]} << 8 | bytes[act_count_at + 1];
    // A count of 0, or past the palette, leaves every entry in use.
    const std::size_t used = count == 0 ? palette_entries : std::min(count, palette_entries);
    return palette_from_bytes(bytes.first(used * palette_entry_size));
}

}  // namespace

Palette palette_from_bytes(std::span<const std::uint8_t> bytes) {
    Palette colours{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), colours.size()), colours.begin());
    return colours;
}

ReadPalette read_palette(std::span<const std::uint8_t> bytes) {
    std::string_view text{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
    Lines lines{text};
    const std::string_view first = without_blanks(lines.next().value_or(""));
    if (first == jasc_first_line) return {jasc_colours(lines), PaletteKind::jasc};
    if (first == gimp_first_line) return {gimp_colours(lines), PaletteKind::gimp};
    if (bytes.size() == act_size) return {act_colours(bytes), PaletteKind::act};
    return {palette_from_bytes(bytes), PaletteKind::raw};
}

}  // namespace spritegif

#include "driver/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <string_view>

namespace spritegif {

namespace {

// The three-argument form: the program name, the layout word, the palette and the image.
constexpr std::size_t three_argument_count = 4;

// Long options without a short form take numbers past every character.
constexpr int version_option = 256;
constexpr int anchor_option = 257;
constexpr int delay_option = 258;
constexpr int json_option = 259;
constexpr int padding_option = 260;
constexpr int trim_option = 261;
constexpr int no_clobber_option = 262;
// Padding wider than a sheet's row could never sit between two frames of one row.
constexpr std::uint32_t most_padding = 8192;

// Every option of the form with options, in the order of the help. An option with a value
// names it (value) and says what it must be (takes), for the line that refuses a bad or
// missing one.
struct OptionEntry {
    int key;  // the short option's character, or a number of its own
    const char* long_name;
    const char* value;  // its name in the help, or nullptr for an option without a value
    const char* takes;
    const char* help;
};
constexpr std::array option_table = {
    OptionEntry{'i', "in-process", nullptr, nullptr, "write each frame's GIF without ppmtogif"},
    OptionEntry{'a', "animate", nullptr, nullptr, "write each animation as one animated GIF (implies -i)"},
    OptionEntry{'f', "format", "gif|png", "gif or png",
                "write frames and animations as GIFs (the default) or PNGs and APNGs (implies -i)"},
    OptionEntry{anchor_option, "anchor", "bottom|top", "bottom or top",
                "stand -a's frames on the bottom-left corner (the default) or the top-left"},
    OptionEntry{delay_option, "delay", "CS", "a whole number from 0 to 65535",
                "show each frame of an animation CS hundredths of a second (default 20)"},
    OptionEntry{'j', "jobs", "N", "a whole number, 0 for one per core",
                "convert up to N images, or encode N frames, at once (0: one per core, 64 at most)"},
    OptionEntry{'o', "output", "DIR", "a folder", "write every output into DIR, made with its parents when missing"},
    OptionEntry{'r', "recursive", nullptr, nullptr,
                "take the .cel, .cow and .cl2 files (any case) in and below the folders given, sorted, links not "
                "followed; with -o, their outputs in the same folders under DIR"},
    OptionEntry{'w', "width", "W[,W...]", "a whole number or a list of them, W0,W1,...",
                "take frames as W wide; a list gives group g its Wg, the last repeating"},
    OptionEntry{'s', "sheet", nullptr, nullptr,
                "write each image as one sprite sheet PNG and its JSON atlas (not with -i, -a, -f gif)"},
    OptionEntry{padding_option, "padding", "N", "a whole number from 0 to 8192",
                "leave N transparent pixels between a sheet's frames and rows (default 1)"},
    OptionEntry{trim_option, "trim", nullptr, nullptr, "crop each frame of a sheet to its non-transparent pixels"},
    OptionEntry{'l', "list", nullptr, nullptr,
                "print each frame's size and write nothing; one argument after the layout word is the image"},
    OptionEntry{json_option, "json", nullptr, nullptr, "with -l, print the listing as one JSON document"},
    OptionEntry{'q', "quiet", nullptr, nullptr, "print no report lines"},
    OptionEntry{no_clobber_option, "no-clobber", nullptr, nullptr, "skip an image that would replace an output that is there"},
    OptionEntry{'h', "help", nullptr, nullptr, "print this help"},
    OptionEntry{version_option, "version", nullptr, nullptr, "print the version"},
};

const OptionEntry* entry_of(int key) {
    const auto found = std::find_if(option_table.begin(), option_table.end(), [&](const OptionEntry& e) { return e.key == key; });
    return found == option_table.end() ? nullptr : &*found;
}

bool has_short_form(const OptionEntry& entry) { return entry.key < version_option; }

// "-f", or "--delay" for an option without a short form.
std::string name_of(const OptionEntry& entry) {
    if (has_short_form(entry)) return {'-', static_cast<char>(entry.key)};
    return std::string{"--"} + entry.long_name;
}

// "-": every argument that is no option comes back in its place (as 1), so that options may
// follow the images whatever the environment asks of getopt; ":": a missing value is told apart
// from an unknown option, and getopt prints nothing of its own.
std::string short_options() {
    std::string text = "-:";
    for (const OptionEntry& entry : option_table) {
        if (!has_short_form(entry)) continue;
        text += static_cast<char>(entry.key);
        if (entry.value != nullptr) text += ':';
    }
    return text;
}

std::vector<option> long_options() {
    std::vector<option> options;
    for (const OptionEntry& entry : option_table)
        options.push_back({entry.long_name, entry.value != nullptr ? required_argument : no_argument, nullptr, entry.key});
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}
constexpr int not_an_option = 1;

// Decimal digits alone: no sign, no blank, no empty text. A value past the Number's bits is
// taken as the largest, which every use refuses or caps as it does any value over its limit.
template <typename Number = std::uint32_t>
std::optional<Number> whole_number(std::string_view text) {
    Number value = 0;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<Number>::max();
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "W" or "W0,W1,...", every entry a whole number, read to 64 bits so that a width over the
// limit is said as it was typed.
std::optional<std::vector<std::uint64_t>> width_list(std::string_view text) {
    std::vector<std::uint64_t> widths;
    for (;;) {
        const std::size_t comma = text.find(',');
        const auto width = whole_number<std::uint64_t>(text.substr(0, comma));
        if (!width) return std::nullopt;
        widths.push_back(*width);
        if (comma == std::string_view::npos) return widths;
        text.remove_prefix(comma + 1);
    }
}

std::optional<OutputFormat> format_named(std::string_view word) {
    if (word == "gif") return OutputFormat::gif;
    if (word == "png") return OutputFormat::png;
    return std::nullopt;
}

std::optional<FrameAnchor> anchor_named(std::string_view word) {
    if (word == "bottom") return FrameAnchor::bottom;
    if (word == "top") return FrameAnchor::top;
    return std::nullopt;
}

// Hundredths of a second, as both GIF and APNG store a delay: 16 bits.
std::optional<std::uint16_t> delay_of(std::string_view text) {
    const auto delay = whole_number(text);
    if (!delay || *delay > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return static_cast<std::uint16_t>(*delay);
}

CommandLine of_form(CommandLineForm form) { return {form, {}, {}}; }

CommandLine refused(const std::string& why) { return {CommandLineForm::refused, {}, "spritegif: " + why + "\n"}; }

// A value that the option does not take, or none where it takes one.
CommandLine refused_value(int key) {
    const OptionEntry& entry = *entry_of(key);
    return refused(name_of(entry) + " takes " + entry.takes);
}

// What getopt could not read, named: an unknown option, a value missing, or given to an option
// that takes none. getopt says "?" or ":" for each, differently on each C library; optopt is
// the option's key where it knew the option, 0 for a long option that it did not, and the
// character of a short one that it did not.
CommandLine refused_option(std::string_view argument) {
    if (const OptionEntry* entry = entry_of(optopt)) {
        if (entry->value != nullptr) return refused_value(entry->key);
        return refused(std::string{"--"} + entry->long_name + " takes no value");
    }
    if (optopt != 0) return refused(std::string{"unknown option -"} + static_cast<char>(optopt));
    const std::string name{argument.substr(0, argument.find('='))};
    std::string matches;
    for (const OptionEntry& entry : option_table)
        if (std::string_view{entry.long_name}.starts_with(std::string_view{name}.substr(2)))
            matches += (matches.empty() ? "--" : ", --") + std::string{entry.long_name};
    if (matches.find(',') != std::string::npos) return refused("ambiguous option " + name + " (" + matches + ")");
    return refused("unknown option " + name);
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string> arguments) {
    if (arguments.size() == three_argument_count && !arguments[1].starts_with('-'))
        return of_form(CommandLineForm::three_arguments);
    if (arguments.size() < three_argument_count && (arguments.size() < 2 || !arguments[1].starts_with('-')))
        return of_form(CommandLineForm::usage);

    // getopt_long wants writable strings; these copies live through the parse.
    std::vector<std::string> texts(arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(texts.size());
    const std::string short_text = short_options();
    const std::vector<option> long_table = long_options();

    // 0 starts getopt afresh, its position inside a group of short options included, on glibc
    // and MinGW-w64 alike.
    optind = 0;
    opterr = 0;
    Options options;
    std::vector<std::string> positional;
    bool in_process_given = false;
    std::optional<OutputFormat> format_given;
    for (;;) {
        const int option_character = getopt_long(argc, argv.data(), short_text.c_str(), long_table.data(), nullptr);
        if (option_character == -1) break;
        switch (option_character) {
        case not_an_option:
            positional.emplace_back(optarg);
            break;
        case 'i':
            in_process_given = true;
            options.in_process = true;
            break;
        case 'a':
            options.animate = true;
            options.in_process = true;
            break;
        case 'f': {
            const auto format = format_named(optarg);
            if (!format) return refused_value('f');
            options.format = *format;
            format_given = *format;
            break;
        }
        case anchor_option: {
            const auto anchor = anchor_named(optarg);
            if (!anchor) return refused_value(anchor_option);
            options.anchor = *anchor;
            break;
        }
        case delay_option: {
            const auto delay = delay_of(optarg);
            if (!delay) return refused_value(delay_option);
            options.delay = *delay;
            break;
        }
        case json_option:
            options.json = true;
            break;
        case 'j': {
            const auto jobs = whole_number(optarg);
            if (!jobs) return refused_value('j');
            options.jobs = *jobs;
            break;
        }
        case 'o':
            options.output_directory = optarg;
            break;
        case 'r':
            options.recursive = true;
            break;
        case 'w': {
            auto widths = width_list(optarg);
            if (!widths) return refused_value('w');
            options.widths = std::move(*widths);
            break;
        }
        case 'l':
            options.list = true;
            break;
        case 'q':
            options.quiet = true;
            break;
        case 's':
            options.sheet = true;
            options.in_process = true;
            break;
        case padding_option: {
            const auto padding = whole_number(optarg);
            if (!padding || *padding > most_padding) return refused_value(padding_option);
            options.padding = *padding;
            break;
        }
        case trim_option:
            options.trim = true;
            break;
        case no_clobber_option:
            options.no_clobber = true;
            break;
        case 'h':
            return of_form(CommandLineForm::help);
        case version_option:
            return of_form(CommandLineForm::version);
        default:
            return refused_option(texts[static_cast<std::size_t>(optind - 1)]);
        }
    }
    // getopt stops at "--": what follows is neither option nor marker, whatever it looks like.
    for (auto k = static_cast<std::size_t>(optind); k < texts.size(); ++k) positional.push_back(texts[k]);

    // PNGs are written by spritegif itself.
    if (options.format == OutputFormat::png) options.in_process = true;
    // A sheet is neither frame files nor animations, and always a PNG; its settings mean nothing
    // without one.
    if (options.sheet && in_process_given) return refused("-s does not go with -i");
    if (options.sheet && options.animate) return refused("-s does not go with -a");
    if (options.sheet && format_given == OutputFormat::gif) return refused("-s does not go with -f gif");
    if (options.sheet) options.format = OutputFormat::png;
    if (!options.sheet && options.padding) return refused("--padding goes with -s only");
    if (!options.sheet && options.trim) return refused("--trim goes with -s only");

    if (positional.empty()) return of_form(CommandLineForm::usage_with_options);
    options.layout = positional.front();
    // The listing reads no palette: one argument after the layout word is the image.
    const bool palette_given = !options.list || positional.size() > 2;
    const std::size_t first_image = palette_given ? 2 : 1;
    if (positional.size() <= first_image) {
        if (options.list) return refused("give one image or more after " + options.layout);
        return refused("give a palette and one image or more after " + options.layout);
    }
    if (palette_given) options.palette = positional[1];
    options.images.assign(positional.begin() + static_cast<std::ptrdiff_t>(first_image), positional.end());
    return {CommandLineForm::with_options, std::move(options), {}};
}

std::string usage_line(const std::string& program_name) {
    return "usage: " + program_name + " cel|cow|cl2 palette image\n";
}

std::string usage_with_options_line(const std::string& program_name) {
    return "usage: " + program_name + " [OPTION...] cel|cow|cl2 palette image...\n";
}

std::string help_text(const std::string& program_name) {
    // The option column: the help of each starts here, or two blanks after a longer one.
    constexpr std::size_t help_column = 24;
    std::string text = usage_with_options_line(program_name) + "   or: " + program_name +
                       " cel|cow|cl2 palette image\n"
                       "Converts the frames of cel, cow and cl2 sprite files into GIF or PNG images.\n"
                       "\n"
                       "Exactly three arguments, the first not beginning with -, are the three-argument form: each\n"
                       "frame goes through netpbm's ppmtogif, which must be on PATH. A first argument beginning with\n"
                       "-, or four arguments or more, are the form with options: options may come before, among and\n"
                       "after the others. Without -i, -a, -f png, -s or -l it too needs ppmtogif.\n"
                       "\n";
    for (const OptionEntry& entry : option_table) {
        std::string line = has_short_form(entry) ? "  " + name_of(entry) + ", " : std::string(6, ' ');
        line += std::string{"--"} + entry.long_name;
        if (entry.value != nullptr) line += std::string{"="} + entry.value;
        line.append(line.size() + 2 > help_column ? 2 : help_column - line.size(), ' ');
        text += line + entry.help + "\n";
    }
    text += "      --                end the options: every argument after it is a layout word, the palette or an image\n";
    return text;
}

}  // namespace spritegif

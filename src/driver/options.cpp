#include "driver/options.hpp"

#include <getopt.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <string_view>

namespace spritegif {

namespace {

// The three-argument form: the program name, the layout word, the palette and the image.
constexpr std::size_t three_argument_count = 4;
// After the options: the layout word, the palette and the images.
constexpr std::size_t positionals_before_images = 2;

// Long options without a short form.
constexpr int version_option = 256;
constexpr int anchor_option = 257;
constexpr int delay_option = 258;
constexpr int json_option = 259;
constexpr int padding_option = 260;
constexpr int trim_option = 261;
// Padding wider than a sheet's row could never sit between two frames of one row.
constexpr std::uint32_t most_padding = 8192;
// "+": stop at the first argument that is no option; ":": a missing value is told apart from an
// unknown option, and getopt prints nothing of its own.
constexpr const char* short_options = "+:iaf:j:o:w:lqhs";
constexpr std::array<option, 17> long_options = {{
    {"in-process", no_argument, nullptr, 'i'},
    {"animate", no_argument, nullptr, 'a'},
    {"format", required_argument, nullptr, 'f'},
    {"anchor", required_argument, nullptr, anchor_option},
    {"delay", required_argument, nullptr, delay_option},
    {"json", no_argument, nullptr, json_option},
    {"jobs", required_argument, nullptr, 'j'},
    {"output", required_argument, nullptr, 'o'},
    {"width", required_argument, nullptr, 'w'},
    {"list", no_argument, nullptr, 'l'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"sheet", no_argument, nullptr, 's'},
    {"padding", required_argument, nullptr, padding_option},
    {"trim", no_argument, nullptr, trim_option},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
}};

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

CommandLine of_form(CommandLineForm form) { return {form, {}}; }

}  // namespace

CommandLine parse_command_line(std::span<const std::string> arguments) {
    if (arguments.size() == three_argument_count) return of_form(CommandLineForm::three_arguments);
    if (arguments.size() < 2 || !arguments[1].starts_with('-')) return of_form(CommandLineForm::usage);

    // getopt_long wants writable strings; these copies live through the parse.
    std::vector<std::string> texts(arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(texts.size());

    // 0 starts getopt afresh, its position inside a group of short options included, on glibc
    // and MinGW-w64 alike.
    optind = 0;
    opterr = 0;
    Options options;
    bool options_ended_by_marker = false;
    bool in_process_given = false;
    std::optional<OutputFormat> format_given;
    for (;;) {
        // getopt sets optind to 1 on a fresh start; it passes a "--" that ends the options.
        const int position = optind == 0 ? 1 : optind;
        const int option_character = getopt_long(argc, argv.data(), short_options, long_options.data(), nullptr);
        if (option_character == -1) {
            options_ended_by_marker = optind != position;
            break;
        }
        switch (option_character) {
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
            if (!format) return of_form(CommandLineForm::usage_with_options);
            options.format = *format;
            format_given = *format;
            break;
        }
        case anchor_option: {
            const auto anchor = anchor_named(optarg);
            if (!anchor) return of_form(CommandLineForm::usage_with_options);
            options.anchor = *anchor;
            break;
        }
        case delay_option: {
            const auto delay = delay_of(optarg);
            if (!delay) return of_form(CommandLineForm::usage_with_options);
            options.delay = *delay;
            break;
        }
        case json_option:
            options.json = true;
            break;
        case 'j': {
            const auto jobs = whole_number(optarg);
            if (!jobs) return of_form(CommandLineForm::jobs_not_whole);
            options.jobs = *jobs;
            break;
        }
        case 'o':
            options.output_directory = optarg;
            break;
        case 'w': {
            auto widths = width_list(optarg);
            if (!widths) return of_form(CommandLineForm::usage_with_options);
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
            if (!padding || *padding > most_padding) return of_form(CommandLineForm::usage_with_options);
            options.padding = *padding;
            break;
        }
        case trim_option:
            options.trim = true;
            break;
        case 'h':
            return of_form(CommandLineForm::help);
        case version_option:
            return of_form(CommandLineForm::version);
        default:  // an unknown option or a missing value
            return of_form(CommandLineForm::usage_with_options);
        }
    }

    // PNGs are written by spritegif itself.
    if (options.format == OutputFormat::png) options.in_process = true;
    // A sheet is neither frame files nor animations, and always a PNG; its settings mean nothing
    // without one.
    if (options.sheet && (in_process_given || options.animate || format_given == OutputFormat::gif))
        return of_form(CommandLineForm::usage_with_options);
    if (options.sheet) options.format = OutputFormat::png;
    if (!options.sheet && (options.padding || options.trim)) return of_form(CommandLineForm::usage_with_options);

    const auto first = static_cast<std::size_t>(optind);
    if (texts.size() - first <= positionals_before_images) return of_form(CommandLineForm::usage_with_options);
    for (std::size_t k = first + 1; k < texts.size(); ++k)
        if (!options_ended_by_marker && texts[k].starts_with('-')) return of_form(CommandLineForm::usage_with_options);
    options.layout = texts[first];
    options.palette = texts[first + 1];
    options.images.assign(texts.begin() + static_cast<std::ptrdiff_t>(first + positionals_before_images), texts.end());
    return {CommandLineForm::with_options, std::move(options)};
}

std::string usage_line(const std::string& program_name) {
    return "usage: " + program_name + " cel|cow|cl2 palette image\n";
}

std::string usage_with_options_line(const std::string& program_name) {
    return "usage: " + program_name + " [OPTION...] cel|cow|cl2 palette image...\n";
}

std::string jobs_not_whole_line() { return "spritegif: -j takes a whole number, 0 for one per core\n"; }

std::string help_text(const std::string& program_name) {
    return usage_with_options_line(program_name) +
           "  -i, --in-process      write each frame's GIF without ppmtogif\n"
           "  -a, --animate         write each animation as one animated GIF (implies -i)\n"
           "  -f, --format=gif|png  write frames and animations as GIFs (the default) or PNGs and APNGs (implies -i)\n"
           "      --anchor=bottom|top  stand -a's frames on the bottom-left corner (the default) or the top-left\n"
           "      --delay=CS        show each frame of an animation CS hundredths of a second (default 20)\n"
           "  -j, --jobs=N          convert up to N images, or encode N frames, at once (0: one per core, 64 at most)\n"
           "  -o, --output=DIR      write every output into DIR\n"
           "  -w, --width=W[,W...]  take frames as W wide; a list gives group g its Wg, the last repeating\n"
           "  -s, --sheet           write each image as one sprite sheet PNG and its JSON atlas (not with -i, -a, -f gif)\n"
           "      --padding=N       leave N transparent pixels between a sheet's frames and rows (default 1)\n"
           "      --trim            crop each frame of a sheet to its non-transparent pixels\n"
           "  -l, --list            print each frame's size and write nothing\n"
           "      --json            with -l, print the listing as one JSON document\n"
           "  -q, --quiet           print no report lines\n"
           "  -h, --help            print this help\n"
           "      --version         print the version\n";
}

}  // namespace spritegif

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

constexpr int version_option = 256;  // a long option without a short form
// "+": stop at the first argument that is no option; ":": a missing value is told apart from an
// unknown option, and getopt prints nothing of its own.
constexpr const char* short_options = "+:iaj:o:w:lqh";
constexpr std::array<option, 10> long_options = {{
    {"in-process", no_argument, nullptr, 'i'},
    {"animate", no_argument, nullptr, 'a'},
    {"jobs", required_argument, nullptr, 'j'},
    {"output", required_argument, nullptr, 'o'},
    {"width", required_argument, nullptr, 'w'},
    {"list", no_argument, nullptr, 'l'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
}};

// Decimal digits alone: no sign, no blank, no empty text. A value past 32 bits is taken as the
// largest, which every use refuses or caps as it does any value over its limit.
std::optional<std::uint32_t> whole_number(std::string_view text) {
    std::uint32_t value = 0;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<std::uint32_t>::max();
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "W" or "W0,W1,...", every entry a whole number.
std::optional<std::vector<std::uint32_t>> width_list(std::string_view text) {
    std::vector<std::uint32_t> widths;
    for (;;) {
        const std::size_t comma = text.find(',');
        const auto width = whole_number(text.substr(0, comma));
        if (!width) return std::nullopt;
        widths.push_back(*width);
        if (comma == std::string_view::npos) return widths;
        text.remove_prefix(comma + 1);
    }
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
            options.in_process = true;
            break;
        case 'a':
            options.animate = true;
            options.in_process = true;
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
        case 'h':
            return of_form(CommandLineForm::help);
        case version_option:
            return of_form(CommandLineForm::version);
        default:  // an unknown option or a missing value
            return of_form(CommandLineForm::usage_with_options);
        }
    }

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
           "  -j, --jobs=N          convert up to N images, or encode N frames, at once (0: one per core, 64 at most)\n"
           "  -o, --output=DIR      write every output into DIR\n"
           "  -w, --width=W[,W...]  take frames as W wide; a list gives group g its Wg, the last repeating\n"
           "  -l, --list            print each frame's size and write nothing\n"
           "  -q, --quiet           print no report lines\n"
           "  -h, --help            print this help\n"
           "      --version         print the version\n";
}

}  // namespace spritegif

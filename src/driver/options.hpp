#pragma once

// The command line. Exactly three arguments are the three-argument form, whatever they hold, so
// that it stays what it always was; otherwise a first argument that begins with "-" starts the
// form with options: spritegif [OPTION...] cel|cow|cl2 PALETTE IMAGE...

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/image_format.hpp"

namespace spritegif {

enum class OutputFormat { gif, png };

struct Options {
    bool in_process = false;  // frames written by spritegif itself, no converter
    bool animate = false;     // one animation file per animation; implies in_process
    // -f: the format of frame files and animations; png implies in_process.
    OutputFormat format = OutputFormat::gif;
    FrameAnchor anchor = FrameAnchor::bottom;  // where -a stands frames of different sizes
    std::uint16_t delay = 20;  // hundredths of a second: animations, the script's merge lines
    std::uint32_t jobs = 1;   // frames (or images) at once; 0 means one per core
    std::optional<std::string> output_directory;
    // Frames taken as this wide instead of inferring the width: group g takes widths[g], the
    // last one repeating. Empty: inferred. Checked against each frame where it is used.
    std::vector<std::uint64_t> widths;
    bool list = false;   // print what each frame holds, write nothing
    bool json = false;   // with list: one JSON document instead of the lines
    // One sprite sheet and its atlas per image; implies in_process. Padding (pixels between
    // frames and rows) and trimming are for sheets alone.
    bool sheet = false;
    std::optional<std::uint32_t> padding;
    bool trim = false;
    bool quiet = false;  // no report lines
    std::string layout;  // the layout word as given: checked where it is used
    std::string palette;
    std::vector<std::string> images;  // one at least
};

enum class CommandLineForm {
    three_arguments,     // arguments[1..3]: layout, palette, image
    usage,               // the three-argument form's usage line
    usage_with_options,  // the form with options' usage line
    jobs_not_whole,      // a -j value that is no whole number
    help,
    version,
    with_options,  // options holds the run
};

struct CommandLine {
    CommandLineForm form;
    Options options;
};

// Reads the arguments, argv[0] first. Options come before the layout word, parsed by
// getopt_long in its in-order mode; "--" ends them, and only after it may an image begin with
// "-". Of -h and --version the first one given counts, as neither needs the rest. Keeps no
// state between calls.
CommandLine parse_command_line(std::span<const std::string> arguments);

// "usage: NAME cel|cow|cl2 palette image\n", the three-argument form's line.
std::string usage_line(const std::string& program_name);
// "usage: NAME [OPTION...] cel|cow|cl2 palette image...\n".
std::string usage_with_options_line(const std::string& program_name);
// "spritegif: -j takes a whole number, 0 for one per core\n".
std::string jobs_not_whole_line();
// The form with options' usage line and one line per option.
std::string help_text(const std::string& program_name);

}  // namespace spritegif

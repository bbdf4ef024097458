#pragma once

// The command line. Exactly three arguments, the first not beginning with "-", are the
// three-argument form, as it always was: spritegif cel|cow|cl2 PALETTE IMAGE. A first argument
// that begins with "-", or four arguments or more, are the form with options:
// spritegif [OPTION...] cel|cow|cl2 PALETTE IMAGE... Anything else (up to two plain arguments)
// gets the three-argument form's usage line.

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
    bool quiet = false;       // no report lines
    bool recursive = false;   // folders among the images are walked for sprite files
    bool no_clobber = false;  // an image with an output that is there already is skipped
    std::string layout;    // the layout word as given ("auto" too): checked where it is used
    std::string palette;   // empty only with list, given no palette
    std::vector<std::string> images;  // one at least
    // With recursive and an output directory: for each image, the folder under the output
    // directory that its outputs go into, mirroring where it lies under the folder it was found
    // in ("" for the output directory itself). Empty until the folders are walked.
    std::vector<std::string> output_subfolders;
};

enum class CommandLineForm {
    three_arguments,  // arguments[1..3]: layout, palette, image
    usage,            // the three-argument form's usage line
    usage_with_options,  // the form with options' usage line: no layout word
    refused,          // refusal holds the one line that says why
    help,
    version,
    with_options,  // options holds the run
};

struct CommandLine {
    CommandLineForm form;
    Options options;
    std::string refusal;  // a whole line, "\n" included
};

// Reads the arguments, argv[0] first. In the form with options, options may come before, among
// and after the other arguments (getopt_long, each taken in its place); "--" ends them, and only
// after it may a layout word, a palette or an image begin with "-". Options are read in order,
// and the first of -h, --version or an option refused counts, as none needs the rest; options
// that exclude each other and missing arguments are refused after them. A lone "-" is no
// option. Keeps no state between calls.
CommandLine parse_command_line(std::span<const std::string> arguments);

// "usage: NAME cel|cow|cl2 palette image\n", the three-argument form's line.
std::string usage_line(const std::string& program_name);
// "usage: NAME [OPTION...] cel|cow|cl2 palette image...\n".
std::string usage_with_options_line(const std::string& program_name);
// The usage lines, what the program does, the rule of the forms and one line per option.
std::string help_text(const std::string& program_name);

}  // namespace spritegif

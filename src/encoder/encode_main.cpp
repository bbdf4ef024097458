// spritegif-encode: images back into a cel, cow or cl2 file that spritegif reads back as they are.

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fatal/fatal.hpp"
#include "encoder/atlas_input.hpp"
#include "encoder/colour_map.hpp"
#include "encoder/existing_output.hpp"
#include "encoder/image_input.hpp"
#include "encoder/read_back_lines.hpp"
#include "core/read_back.hpp"
#include "core/sprite_writer.hpp"
#include "platform/platform.hpp"
#include "fatal/palette_file.hpp"

namespace spritegif {
namespace {

constexpr const char* help_text =
    "Encodes images into a sprite file that spritegif reads back as they are.\n"
    "\n"
    "Every image of every input file becomes one frame, in order: netpbm files (PBM, PGM, PPM,\n"
    "PAM) may hold several images, and every frame of an animated GIF counts. For cow and cl2,\n"
    "each -g starts a new group. \"-\" reads an image file from standard input.\n"
    "\n"
    "A JSON atlas of spritegif -s, given alone, reads its sprite sheet back: each tag becomes a\n"
    "group, each frame is cut out of the sheet. Animated PNGs are refused.\n"
    "\n"
    "Every pixel must have a colour of the palette, or be transparent: transparent in the image,\n"
    "of palette entry 0's colour, or of the colour given with --transparent.\n"
    "\n"
    "  -g                        start the next group (cow and cl2): the images after it are its frames\n"
    "  -n, --nearest             map colours the palette lacks to the nearest palette colour\n"
    "  -t, --transparent=COLOUR  pixels of COLOUR (#rrggbb or r,g,b) are transparent too\n"
    "  -k, --keep                keep the output even when spritegif would read a frame wrong\n"
    "      --no-clobber          write nothing when the output is there already\n"
    "  -h, --help                print this help and exit\n"
    "      --version             print the version and exit\n"
    "  --                        every argument after it is an image file, -g included\n"
    "\n"
    "Options may come anywhere, before, among or after the images. It needs no other program:\n"
    "no ppmtogif, no netpbm. The frames to edit come from spritegif: its three-argument form,\n"
    "spritegif cel|cow|cl2 palette image, writes them through netpbm's ppmtogif; -i, -a, -f png\n"
    "and -s write them without it.\n"
    "The output is written only when every image could be encoded. It is then read back with\n"
    "spritegif's own decoders, and a frame that would come back different is reported.\n";

// Long options without a short form.
constexpr int version_option = 256;
constexpr int no_clobber_option = 257;
// "-": every argument that is no option comes back in its place (as 1), so that each -g splits
// the images where it stands and options may follow the images; ":": a missing value is told
// apart from an unknown option, and getopt prints nothing of its own.
constexpr const char* short_options = "-:gknht:";
constexpr std::array<option, 7> long_options = {{
    {"nearest", no_argument, nullptr, 'n'},
    {"transparent", required_argument, nullptr, 't'},
    {"keep", no_argument, nullptr, 'k'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {"no-clobber", no_argument, nullptr, no_clobber_option},
    {nullptr, 0, nullptr, 0},
}};
constexpr int not_an_option = 1;

struct Arguments {
    std::string type;
    std::string palette_path;
    std::string output_path;
    std::vector<std::vector<std::string>> groups{{}};
    ColourRules rules;
    bool keep = false;
    bool no_clobber = false;
};

std::string program_name = "spritegif-encode";

std::string usage_line() {
    return "usage: " + program_name + " [OPTION...] cel|cow|cl2 palette output image... [-g image...]...\n";
}

[[noreturn]] void usage() { fail("%s", usage_line().c_str()); }

// The help and the version go to standard output; one that cannot take them is a failure.
[[noreturn]] void print_and_exit(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        fail("can't write standard output: %s\n", std::strerror(errno));
    std::exit(0);
}

// getopt_long returns '?' (on some C libraries ':') for an unknown option, for a long option
// given a value that it does not take, and ':' for a missing value; optopt tells them apart, and
// the argument is then the one just passed.
[[noreturn]] void refuse_option(char** argv) {
    const std::string_view argument = argv[optind - 1];
    if (optopt == 't') fail("-t takes a colour: give #rrggbb or r,g,b\n");
    const bool long_option = std::any_of(long_options.begin(), long_options.end() - 1,
                                         [](const option& known) { return known.val == optopt; });
    if (long_option)
        fail("%.*s takes no value\n", static_cast<int>(argument.find('=')), argument.data());
    if (optopt != 0) fail("unknown option -%c\n", optopt);
    fail("unknown option %s\n", argv[optind - 1]);
}

Arguments parse_arguments(int argc, char** argv) {
    Arguments arguments;
    std::vector<std::string> positional;
    const auto take = [&](std::string_view argument) {
        if (positional.size() < 3)
            positional.emplace_back(argument);
        else
            arguments.groups.back().emplace_back(argument);
    };
    opterr = 0;
    for (;;) {
        const int option_character = getopt_long(argc, argv, short_options, long_options.data(), nullptr);
        if (option_character == -1) break;
        switch (option_character) {
        case not_an_option:
            take(optarg);
            break;
        case 'g':
            if (positional.size() < 3) usage();
            arguments.groups.emplace_back();
            break;
        case 'k':
            arguments.keep = true;
            break;
        case no_clobber_option:
            arguments.no_clobber = true;
            break;
        case 'n':
            arguments.rules.nearest = true;
            break;
        case 't':
            arguments.rules.transparent_colour = parse_colour(optarg);
            if (!arguments.rules.transparent_colour) fail("bad colour %s: give #rrggbb or r,g,b\n", optarg);
            break;
        case 'h':
            print_and_exit(usage_line() + help_text);
        case version_option:
            print_and_exit("spritegif-encode " SPRITEGIF_VERSION "\n");
        case ':':
            // MinGW's getopt says so, too, of a long option given a value that it does not take.
            refuse_option(argv);
        default:
            refuse_option(argv);
        }
    }
    // getopt stops at "--": what follows are images, whatever they look like, -g among them.
    for (int k = optind; k < argc; ++k) take(argv[k]);

    std::size_t images = 0;
    for (const auto& group : arguments.groups) images += group.size();
    if (positional.size() < 3 || images == 0) usage();
    arguments.type = positional[0];
    arguments.palette_path = positional[1];
    arguments.output_path = positional[2];
    if (arguments.type != "cel" && arguments.type != "cow" && arguments.type != "cl2")
        fail("unknown type %s\n", arguments.type.c_str());
    if (arguments.type == "cel" && arguments.groups.size() > 1) fail("-g needs cow or cl2\n");
    std::size_t from_standard_input = 0;
    for (const auto& group : arguments.groups)
        from_standard_input += static_cast<std::size_t>(std::count(group.begin(), group.end(), standard_input_path));
    if (from_standard_input > 1) fail("standard input can be read only once\n");
    // Among the images "-" is standard input; as the output it would make a file named "-",
    // which "./-" names where that is meant.
    if (arguments.output_path == standard_input_path) fail("the output - is standard output; name a file\n");
    return arguments;
}

// An atlas stands alone: it gives every frame and every group.
bool takes_atlas(const Arguments& arguments) {
    std::size_t images = 0;
    bool atlas = false;
    for (const auto& group : arguments.groups) {
        images += group.size();
        for (const std::string& path : group) atlas = atlas || is_atlas_file(path);
    }
    if (atlas && (images > 1 || arguments.groups.size() > 1)) usage();
    return atlas;
}

// Renaming the new file over the palette or an image would lose it, by whatever name or link
// the output reaches it, standard input's file among them.
void refuse_output_over_inputs(const Arguments& arguments) {
    const auto output = identity_of_path(arguments.output_path);
    if (!output) return;
    std::vector<std::string> inputs{arguments.palette_path};
    for (const auto& group : arguments.groups) inputs.insert(inputs.end(), group.begin(), group.end());
    for (const std::string& input : inputs) {
        const auto identity = input == standard_input_path ? identity_of(stdin) : identity_of_path(input);
        if (identity == output) fail("the output %s is an input\n", arguments.output_path.c_str());
    }
}

// Whether anything is at the path, a link that leads nowhere too. A path that cannot be looked
// at is left to the writing, which says why.
bool path_exists(const std::string& path) {
    std::error_code error;
    const std::filesystem::path name{std::u8string{path.begin(), path.end()}};
    const std::filesystem::file_type type = std::filesystem::symlink_status(name, error).type();
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

// A forgotten output name makes the first image the output (spritegif itself takes none), and the
// new file would replace it.
void refuse_output_that_is_an_image(const std::string& output_path, const std::string& type) {
    if (output_is_an_image(output_path, type))
        fail("the output %s is an image; name the sprite file before the images\n", output_path.c_str());
}

// The new file takes the output's place only when it reads back right, or is wanted all the same.
void write_output(ReplacingFile& output, const std::string& output_path, const EncodedFile& layout,
                  PiecedSpriteFile& file, const std::vector<std::vector<std::string>>& labels, bool keep) {
    Bytes chunk(std::size_t{1} << 20);
    for (std::uint64_t offset = 0; offset < file.size();) {
        const std::size_t count = file.read_at(offset, chunk);
        const SystemResult<Done> written = output.write(std::span{chunk}.first(count));
        if (!written) fail("can't write %s: %s\n", output_path.c_str(), written.reason().c_str());
        offset += count;
    }
    const std::string wrong = read_back_lines(check_read_back(layout, file), layout, labels);
    if (!wrong.empty() && !keep)
        fail("%sthe output %s is not written; -k writes it all the same\n", wrong.c_str(), output_path.c_str());
    std::fputs(wrong.c_str(), stderr);
    const SystemResult<Done> replaced = output.replace();
    if (!replaced) fail("can't write %s: %s\n", output_path.c_str(), replaced.reason().c_str());
    if (!wrong.empty()) std::fprintf(stderr, "the output %s is written all the same, as -k asks\n", output_path.c_str());
}

// One encoding, from the command line to the output in its place; every failure of it fails
// (ConversionFailed), and the new file is removed on the way out.
void encode(int argc, char** argv) {
    // Before anything is opened: a file of ours must never become standard error.
    if (!reopen_closed_standard_descriptors()) fail("can't open /dev/null\n");
    // A file-size limit then fails a write, which is reported, instead of killing us.
    prepare_process();
    install_interrupt_handlers();
    // getopt reads the command line in UTF-8, as every name is taken: on Windows the C
    // runtime's argv is in the ANSI code page.
    std::vector<std::string> utf8_arguments = program_arguments(argc, argv);
    std::vector<char*> utf8_argv;
    for (std::string& argument : utf8_arguments) utf8_argv.push_back(argument.data());
    utf8_argv.push_back(nullptr);
    if (!utf8_arguments.empty()) program_name = program_name_of(utf8_arguments.front());
    const Arguments arguments = parse_arguments(static_cast<int>(utf8_arguments.size()), utf8_argv.data());
    const bool atlas = takes_atlas(arguments);
    const LoadedPalette palette = load_palette(arguments.palette_path, MessageDetail::plain, PaletteKinds::any);
    std::fputs(palette.warning.c_str(), stderr);
    const Palette& colours = palette.colours;
    if (arguments.no_clobber && path_exists(arguments.output_path))
        fail("the output %s is there already; --no-clobber keeps it\n", arguments.output_path.c_str());
    refuse_output_over_inputs(arguments);
    refuse_output_that_is_an_image(arguments.output_path, arguments.type);
    // Made before the images are read, so that an output that cannot be made is known at once.
    ReplacingFile output(arguments.output_path);
    if (output.replaces_no_regular_file()) fail("the output %s is no regular file\n", arguments.output_path.c_str());
    if (output.creation_error() != 0)
        fail("can't create %s: %s\n", arguments.output_path.c_str(), output.creation_reason().c_str());

    // Each image is encoded as it is read, and only its runs are kept: for the file, and then, in
    // the file, for the read-back.
    EncodedFile layout;
    layout.layout = arguments.type == "cel" ? Layout::cel : arguments.type == "cow" ? Layout::cow : Layout::cl2;
    const bool cl2 = layout.layout == Layout::cl2;
    std::vector<std::vector<Bytes>> groups;
    std::vector<std::vector<std::string>> labels;
    SpriteFileSize file_size{layout.layout};
    const auto add_frame = [&](const std::string& label, const Picture& picture) {
        EncodedGroup& group = layout.groups.back();
        // Every frame of a cl2 group is read at the width of the group's frame 0.
        if (cl2 && !group.frames.empty() && picture.width != group.frames.front().width)
            fail("%s: %d pixels wide, but frame 0 of group %llu is %d wide; a cl2 group has one width\n", label.c_str(),
                 picture.width, static_cast<unsigned long long>(layout.groups.size() - 1), group.frames.front().width);
        FrameRuns encoded = encode_frame(layout.layout, picture, group.frames.empty());
        // Refused at the frame that would take it past its offsets, before more is read.
        file_size.add_frame(encoded.runs.size());
        if (file_size.bytes() > largest_sprite_file) fail("%s: the sprite file would be over 4 GiB\n", label.c_str());
        // Runs grow by doubling; what is kept of them is their size alone.
        encoded.runs.shrink_to_fit();
        groups.back().push_back(std::move(encoded.runs));
        group.frames.push_back(encoded.frame);
        labels.back().push_back(label);
    };
    const auto new_group = [&] {
        file_size.begin_group();
        layout.groups.emplace_back();
        groups.emplace_back();
        labels.emplace_back();
    };
    const auto report_changed = [](const std::string& label, std::int64_t changed) {
        if (changed > 0)
            std::fprintf(stderr, "%s: %lld pixel%s mapped to the nearest palette colour\n", label.c_str(),
                         static_cast<long long>(changed), changed == 1 ? "" : "s");
    };
    if (atlas) {
        const std::string& atlas_path = arguments.groups.front().front();
        AtlasFrames frames = read_atlas_frames(atlas_path, layout.layout, colours, arguments.rules);
        report_changed(frames.sheet, frames.changed);
        for (std::vector<Picture>& pictures : frames.groups) {
            new_group();
            for (std::size_t k = 0; k < pictures.size(); ++k) {
                add_frame(atlas_path + " frame " + std::to_string(k), pictures[k]);
                pictures[k] = {};
            }
        }
    }
    for (const auto& paths : atlas ? std::vector<std::vector<std::string>>{} : arguments.groups) {
        new_group();
        for (const std::string& path : paths)
            read_images(path, colours, [&](const InputImage& image) {
                if (const auto lost = index_lost_to_holes(image, colours, arguments.rules))
                    std::fprintf(stderr,
                                 "%s: its transparent colour #%02x%02x%02x is also palette colour %u; a hole and that colour "
                                 "look alike there: both are read as holes\n",
                                 image.label.c_str(), image.hole_colour->red, image.hole_colour->green,
                                 image.hole_colour->blue, static_cast<unsigned>(*lost));
                std::int64_t changed = 0;
                add_frame(image.label, map_to_palette(image, colours, arguments.rules, changed));
                report_changed(image.label, changed);
            });
    }

    // The runs become the file where they are: a file near the largest is held once.
    PiecedSpriteFile file{layout.layout, std::move(groups), layout.groups};
    write_output(output, arguments.output_path, layout, file, labels, arguments.keep);
}

}  // namespace
}  // namespace spritegif

int main(int argc, char** argv) {
    return spritegif::run_conversion([&] { spritegif::encode(argc, argv); });
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/options.hpp"
#include "fatal/fatal.hpp"
#include "output/converter_route.hpp"
#include "output/file_names.hpp"
#include "output/in_process_route.hpp"
#include "output/ordered_encoding.hpp"
#include "output/input_files.hpp"
#include "platform/platform.hpp"
#include "sprite/palette.hpp"
#include "sprite/sprite_stream.hpp"
#include "sprite/walk.hpp"

namespace spritegif {
namespace {

// The walk seeks all over the sprite file and takes its size, so it must be a regular file.
std::unique_ptr<SpriteStream> open_image(const std::string& path) {
    std::FILE* file = open_regular_file_for_reading(path);
    if (file == nullptr) fail("can't open image\n");
    protect_input_file(file);
    return std::make_unique<SpriteStream>(file);
}

std::optional<Layout> layout_named(std::string_view word) {
    if (word == "cel") return Layout::cel;
    if (word == "cow") return Layout::cow;
    if (word == "cl2") return Layout::cl2;
    return std::nullopt;
}

LoadedPalette load_input_palette(const std::string& path) {
    LoadedPalette palette = load_palette(path);
    protect_input_file(palette.file);
    return palette;
}

// One image through the converter route; every file of it is closed on the way out, also
// when it fails.
void convert_image(Layout layout, const std::string& image, const Palette& palette, FrameBuffers& buffers,
                   const Options& options) {
    // Every output name begins with it, so the outputs land beside the sprite file.
    const std::string base_name = base_name_of(image);
    const std::unique_ptr<SpriteStream> stream = open_image(image);
    if (options.in_process) {
        convert_in_process(layout, *stream, buffers, base_name, palette,
                           {options.animate, encoding_threads(options.jobs)});
        return;
    }
    ConverterRoute route{base_name, palette};
    walk_frames(layout, *stream, buffers, route);
}

// The help and the version go to standard output; one that cannot take them is a failure.
void print_on_standard_output(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        fail("can't write standard output: %s\n", std::strerror(errno));
}

void convert_with_options(const Options& options) {
    install_interrupt_handlers();
    const std::optional<Layout> layout = layout_named(options.layout);
    if (!layout) fail("unknown type %s\n", options.layout.c_str());
    const LoadedPalette palette = load_input_palette(options.palette);
    const std::unique_ptr<FrameBuffers> buffers = FrameBuffers::allocate();
    for (const std::string& image : options.images) convert_image(*layout, image, palette.colours, *buffers, options);
}

// The whole run; every failure of it fails (ConversionFailed).
void run(int argc, char** argv) {
    // Before anything is opened: a file of ours must never become standard error.
    if (!reopen_closed_standard_descriptors()) fail("can't open /dev/null\n");
    prepare_process();
    const std::vector<std::string> arguments = program_arguments(argc, argv);
    const std::string program_name = arguments.empty() ? "spritegif" : arguments[0];
    const CommandLine command_line = parse_command_line(arguments);
    switch (command_line.form) {
    case CommandLineForm::three_arguments:
        break;
    case CommandLineForm::usage:
        fail("%s", usage_line(program_name).c_str());
    case CommandLineForm::usage_with_options:
        fail("%s", usage_with_options_line(program_name).c_str());
    case CommandLineForm::help:
        print_on_standard_output(help_text(program_name));
        return;
    case CommandLineForm::version:
        print_on_standard_output("spritegif " SPRITEGIF_VERSION "\n");
        return;
    case CommandLineForm::with_options:
        convert_with_options(command_line.options);
        return;
    }
    install_interrupt_handlers();

    // The image is opened before the layout word is looked at.
    const LoadedPalette palette = load_input_palette(arguments[2]);
    const std::string& image = arguments[3];
    const std::unique_ptr<SpriteStream> stream = open_image(image);
    const std::optional<Layout> layout = layout_named(arguments[1]);
    if (!layout) fail("unknown type %s\n", arguments[1].c_str());
    const std::unique_ptr<FrameBuffers> buffers = FrameBuffers::allocate();
    ConverterRoute route{base_name_of(image), palette.colours};
    walk_frames(*layout, *stream, *buffers, route);
}

}  // namespace
}  // namespace spritegif

int main(int argc, char** argv) {
    return spritegif::run_conversion([&] { spritegif::run(argc, argv); });
}

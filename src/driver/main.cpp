#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/options.hpp"
#include "fatal/fatal.hpp"
#include "output/file_names.hpp"
#include "output/frame_export.hpp"
#include "output/input_files.hpp"
#include "platform/platform.hpp"
#include "sprite/cel.hpp"
#include "sprite/cl2.hpp"
#include "sprite/cow.hpp"
#include "sprite/sprite_stream.hpp"

namespace spritegif {
namespace {

// Every output name begins with it, so the outputs land beside the sprite file.
std::string base_name;

// Any readable file but a directory, which would give a black palette without a word; a pipe
// will do, as only the first 768 bytes are read, in order.
void load_palette(const std::string& path) {
    std::FILE* palette_file = open_file_for_reading(path);
    if (palette_file == nullptr) fatal("can't open palette\n");
    protect_input_file(palette_file);
    // A short file leaves the remaining entries black.
    std::fread(palette.data(), 1, palette.size(), palette_file);
    std::fclose(palette_file);
}

// The walkers seek all over the sprite file and take its size, so it must be a regular file.
std::FILE* open_image(const std::string& path) {
    std::FILE* sprite_stream = open_regular_file_for_reading(path);
    if (sprite_stream == nullptr) fatal("can't open image\n");
    protect_input_file(sprite_stream);
    buffer_sprite_stream(sprite_stream);
    return sprite_stream;
}

// The help and the version go to standard output; one that cannot take them is a failure.
int print_on_standard_output(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        fatal("can't write standard output: %s\n", std::strerror(errno));
    return 0;
}

using Walker = void (*)(std::FILE* sprite_stream, std::string_view base_name);

Walker walker_of(std::string_view layout) {
    if (layout == "cel") return convert_cel_file;
    if (layout == "cow") return convert_grouped_cel_file;
    if (layout == "cl2") return convert_cl2_file;
    return nullptr;
}

void convert_with_options(const Options& options) {
    install_interrupt_handlers();
    const Walker walker = walker_of(options.layout);
    if (walker == nullptr) fatal("unknown type %s\n", options.layout.c_str());
    load_palette(options.palette);
    for (const std::string& image : options.images) {
        base_name = base_name_of(image);
        std::FILE* sprite_stream = open_image(image);
        walker(sprite_stream, base_name);
        std::fclose(sprite_stream);
    }
}

}  // namespace
}  // namespace spritegif

int main(int argc, char** argv) {
    using namespace spritegif;
    // Before anything is opened: a file of ours must never become standard error.
    if (!reopen_closed_standard_descriptors()) fatal("can't open /dev/null\n");
    prepare_process();
    const std::vector<std::string> arguments = program_arguments(argc, argv);
    const std::string program_name = arguments.empty() ? "spritegif" : arguments[0];
    const CommandLine command_line = parse_command_line(arguments);
    switch (command_line.form) {
    case CommandLineForm::three_arguments:
        break;
    case CommandLineForm::usage:
        fatal("%s", usage_line(program_name).c_str());
    case CommandLineForm::usage_with_options:
        fatal("%s", usage_with_options_line(program_name).c_str());
    case CommandLineForm::help:
        return print_on_standard_output(help_text(program_name));
    case CommandLineForm::version:
        return print_on_standard_output("spritegif " SPRITEGIF_VERSION "\n");
    case CommandLineForm::with_options:
        convert_with_options(command_line.options);
        return 0;
    }
    install_interrupt_handlers();

    const std::string_view type = arguments[1];
    base_name = base_name_of(arguments[3]);
    load_palette(arguments[2]);
    std::FILE* sprite_stream = open_image(arguments[3]);

    if (type == "cel")
        convert_cel_file(sprite_stream, base_name);
    else if (type == "cow")
        convert_grouped_cel_file(sprite_stream, base_name);
    else if (type == "cl2")
        convert_cl2_file(sprite_stream, base_name);
    else
        fatal("unknown type %s\n", arguments[1].c_str());
    std::fclose(sprite_stream);
    return 0;
}

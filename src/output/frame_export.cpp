#include "output/frame_export.hpp"

#include <cstdio>
#include <string>

#include "fatal/fatal.hpp"
#include "output/file_names.hpp"
#include "output/input_files.hpp"
#include "platform/platform.hpp"

namespace spritegif {

std::array<std::uint8_t, palette_size> palette{};

namespace {

constexpr std::array<const char*, 3> converter_arguments = {"ppmtogif", "-t", "0,0,0"};

// The command as a user would type it into the platform's interpreter; it names the converter
// in our message.
std::string converter_command(const std::string& gif_name) {
    std::string command;
    for (const char* argument : converter_arguments) {
        command += argument;
        command += ' ';
    }
    command += "> ";
    command += command_interpreter() == CommandInterpreter::windows_batch ? quote_for_batch(gif_name)
                                                                          : quote_for_shell(gif_name);
    return command;
}

void write_ppm(std::FILE* pipe, std::span<const std::uint8_t> raster, std::int32_t width,
               std::int32_t height) {
    std::fprintf(pipe, "P6\n%d %d\n255\n", width, height);
    for (std::int32_t row = height - 1; row >= 0; --row) {
        const std::size_t row_start = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        for (std::int32_t column = 0; column < width; ++column) {
            const std::size_t entry = raster[row_start + static_cast<std::size_t>(column)] * palette_entry_size;
            write_stream_byte(palette[entry], pipe);
            write_stream_byte(palette[entry + 1], pipe);
            write_stream_byte(palette[entry + 2], pipe);
        }
    }
}

}  // namespace

void export_frame(std::string_view output_name, std::int32_t frame_number,
                  std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height) {
    const std::string gif_name = frame_file_name(output_name, frame_number);
    // An input of that name is neither replaced nor, as a failed GIF would be, removed.
    if (is_input_file(gif_name)) fatal("can't create %s\n", converter_command(gif_name).c_str());
    const auto child = start_piped_child(converter_arguments, gif_name);
    if (!child) fatal("can't create %s\n", converter_command(gif_name).c_str());
    write_ppm(child->input, raster, width, height);
    if (!finish_piped_child(*child)) fatal("can't create %s\n", converter_command(gif_name).c_str());
}

}  // namespace spritegif

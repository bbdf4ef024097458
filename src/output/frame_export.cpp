#include "output/frame_export.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "output/file_names.hpp"
#include "output/output_failure.hpp"
#include "platform/platform.hpp"

namespace spritegif {

namespace {

constexpr std::array<const char*, 3> converter_arguments = {converter_program, "-t", "0,0,0"};

// The pixel data leave in blocks of whole pixels. Each raster byte selects a four-byte copy of
// its palette entry, whose fourth byte the next pixel overwrites; the block has room for the
// last one. Each thread that converts has its own.
constexpr std::size_t ppm_block_pixels = 16384;
constexpr std::size_t ppm_block_size = ppm_block_pixels * palette_entry_size;
constexpr std::size_t pixel_copy_size = 4;
thread_local std::array<std::uint8_t, ppm_block_size + pixel_copy_size - palette_entry_size> ppm_block;
thread_local std::array<std::array<std::uint8_t, pixel_copy_size>, palette_entries> pixel_copies;

// A copy of constant size, which the compiler writes out in place: the palette may lie anywhere,
// and std::copy_n would call the library for every entry.
void prepare_pixel_copies(const Palette& palette) {
    for (std::size_t index = 0; index < palette_entries; ++index)
        std::memcpy(pixel_copies[index].data(), palette.data() + index * palette_entry_size, palette_entry_size);
}

// Eight pixels a step, unrolled by hand, so that the loop's test runs once for eight; under the
// fuzz target's coverage instrumentation every test is a call.
constexpr std::size_t pixels_per_step = 8;

void expand_pixel(const std::uint8_t* indices, std::uint8_t* out, std::size_t k) {
    std::memcpy(out + k * palette_entry_size, pixel_copies[indices[k]].data(), pixel_copy_size);
}

void expand_pixels(std::span<const std::uint8_t> indices, std::uint8_t* out) {
    std::size_t k = 0;
    for (; indices.size() - k >= pixels_per_step; k += pixels_per_step) {
        [&]<std::size_t... step>(std::index_sequence<step...>) {
            (expand_pixel(indices.data(), out, k + step), ...);
        }(std::make_index_sequence<pixels_per_step>{});
    }
    for (; k < indices.size(); ++k) expand_pixel(indices.data(), out, k);
}

}  // namespace

bool write_ppm(std::FILE* stream, std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
               const Palette& palette) {
    // The header leads the first block, so that a small frame leaves in one write.
    const int header_size = std::snprintf(reinterpret_cast<char*>(ppm_block.data()), ppm_block.size(),
                                          "P6\n%d %d\n255\n", width, height);
    std::size_t filled = static_cast<std::size_t>(header_size);  // bytes of ppm_block in use
    bool accepted = true;
    const auto send_block = [&] {
        accepted = std::fwrite(ppm_block.data(), 1, filled, stream) == filled && accepted;
        filled = 0;
    };
    if (width <= 0 || height <= 0) {
        send_block();
        return accepted;
    }
    prepare_pixel_copies(palette);
    const auto row_size = static_cast<std::size_t>(width);
    // Many frames have narrow rows, so the work per row is kept to a test for a full block.
    for (auto row = static_cast<std::size_t>(height); row-- > 0;) {
        const std::uint8_t* pixels = raster.data() + row * row_size;
        std::size_t left = row_size;
        while (left > (ppm_block_size - filled) / palette_entry_size) {
            const std::size_t count = (ppm_block_size - filled) / palette_entry_size;
            expand_pixels({pixels, count}, ppm_block.data() + filled);
            pixels += count;
            left -= count;
            filled += count * palette_entry_size;
            send_block();
        }
        expand_pixels({pixels, left}, ppm_block.data() + filled);
        filled += left * palette_entry_size;
    }
    send_block();
    return accepted;
}

std::string converter_command(const std::string& gif_name) {
    std::string command;
    for (const char* argument : converter_arguments) {
        command += argument;
        command += ' ';
    }
    command += "> ";
    command += quoted_for_interpreter(gif_name);
    return command;
}

void export_frame(const std::string& gif_name, std::span<const std::uint8_t> raster, std::int32_t width,
                  std::int32_t height, const Palette& palette, const InputFiles& inputs) {
    OutputFailure failure{.step = OutputFailure::Step::convert, .output = gif_name};
    // An input of that name is neither replaced nor, as a failed GIF would be, removed.
    if (inputs.contains(gif_name)) {
        failure.is_input = true;
        throw failure;
    }
    const auto started = start_piped_child(converter_arguments, gif_name, &failure.child);
    if (!started) throw failure;
    PipedChildGuard child{*started};
    // write_ppm hands over whole blocks: a stream buffer would only split them into more writes.
    std::setvbuf(child.input(), nullptr, _IONBF, 0);
    write_ppm(child.input(), raster, width, height, palette);
    if (!child.finish(&failure.child)) throw failure;
}

}  // namespace spritegif

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "core/palette.hpp"
#include "output/input_files.hpp"

namespace spritegif {

// The converter that export_frame runs, from netpbm.
inline constexpr const char* converter_program = "ppmtogif";

// Makes the GIF gif_name by streaming the first width x height bytes of the raster as a P6 PPM,
// top row first, into ppmtogif, and waits for it. Row 0 of the raster is the bottom row of the
// picture; each index selects its palette entry. A converter that cannot be started, fails or
// stops reading before the whole stream is written fails (OutputFailure, convert, with what went
// wrong) and leaves no GIF of this frame behind; so does a GIF name that is an input file, which
// stays untouched.
void export_frame(const std::string& gif_name, std::span<const std::uint8_t> raster, std::int32_t width,
                  std::int32_t height, const Palette& palette, const InputFiles& inputs);

// The converter's command line that makes gif_name, as a user would type it into the platform's
// interpreter.
std::string converter_command(const std::string& gif_name);

// The frame's P6 stream, as export_frame sends it: the header, then the rows from the top. The
// pixels go out in large blocks. False when the stream refused a write; what is still in its
// buffer is up to the stream's flush and close.
bool write_ppm(std::FILE* stream, std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
               const Palette& palette);

}  // namespace spritegif

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "fatal/fatal.hpp"
#include "core/palette.hpp"

namespace spritegif {

// The converter that export_frame runs, from netpbm.
inline constexpr const char* converter_program = "ppmtogif";

// Makes the frame's GIF ("%s.gif" for frame number -1, else "%s_%0.3d.gif") by streaming the
// first width x height bytes of the raster as a P6 PPM, top row first, into ppmtogif, and waits
// for it. Row 0 of the raster is the bottom row of the picture; each index selects its palette
// entry. A converter that cannot be started, fails or stops reading before the whole stream is
// written fails with "can't create <command>" and leaves no GIF of this frame behind; so does a
// GIF name that is an input file, which stays untouched.
// With reasons, the message says which of these it was, and why.
void export_frame(std::string_view output_name, std::int32_t frame_number, std::span<const std::uint8_t> raster,
                  std::int32_t width, std::int32_t height, const Palette& palette,
                  MessageDetail detail = MessageDetail::plain);

// The frame's P6 stream, as export_frame sends it: the header, then the rows from the top. The
// pixels go out in large blocks. False when the stream refused a write; what is still in its
// buffer is up to the stream's flush and close.
bool write_ppm(std::FILE* stream, std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
               const Palette& palette);

}  // namespace spritegif

#pragma once

// Images for spritegif-encode, written the way netpbm writes them.

#include <cstdint>
#include <string>
#include <vector>

#include "core/sprite_writer.hpp"
#include "support/run_spritegif.hpp"

namespace test_support {

// A P7 RGB_ALPHA image of the picture in the palette's colours, index 0 fully transparent.
Bytes pam_of(const spritegif::Picture& picture, const Bytes& palette);

// A P6 image of one colour per pixel, red, green, blue, top row first.
Bytes ppm_of_colours(int width, int height, const std::vector<std::uint8_t>& rgb);

// A GIF of the P6 or P7 stream made by the machine's ppmtogif (pamtogif for alpha), with the
// given extra options.
Bytes gif_of(const Bytes& netpbm_image, const std::string& options = "");

}  // namespace test_support

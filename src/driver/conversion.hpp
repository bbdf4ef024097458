#pragma once

#include <string>
#include <vector>

#include "driver/options.hpp"

namespace spritegif {

// spritegif cel|cow|cl2 PALETTE IMAGE: arguments[1..3]. Every failure fails (ConversionFailed)
// with the line that it always had.
void convert_three_argument_form(const std::vector<std::string>& arguments);

// The form with options. Each image is converted (or listed) as it would be alone, its lines
// together and, with several images, each after the image's name; a failing image ends that
// image only. With -j, several images are converted at once, and what comes out is what one
// after the other makes. The exit status: 1 when any image failed. A failure that strikes every
// image alike, found before the first, fails (ConversionFailed) with its one line.
int convert_with_options(const Options& options);

}  // namespace spritegif

#pragma once

#include <string>

#include "fatal/fatal.hpp"
#include "output/output_failure.hpp"

namespace spritegif {

// The line of an output's failure, "\n" included, in the form's detail.
std::string output_failure_line(const OutputFailure& failure, MessageDetail detail);

}  // namespace spritegif

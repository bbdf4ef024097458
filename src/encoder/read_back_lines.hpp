#pragma once

// spritegif-encode's lines for what the read-back check found.

#include <string>
#include <vector>

#include "core/read_back.hpp"

namespace spritegif {

// The image that frame k of group g came from is labels[g][k]. One line per finding, in order;
// "" for none.
std::string read_back_lines(const std::vector<ReadBackFinding>& findings, const EncodedFile& file,
                            const std::vector<std::vector<std::string>>& labels);

}  // namespace spritegif

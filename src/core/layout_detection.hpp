#pragma once

// Which layout a sprite file is, found from its bytes, for a run that is not told. Only a cel
// file can be recognised with confidence: its frame directory at offset 0 accounts for the
// whole file. The grouped layouts' file headers are never read and say nothing, so a file that
// is no cel file is taken by its name.

#include <string_view>

#include "core/byte_source.hpp"
#include "core/walk.hpp"

namespace spritegif {

// cel when the frame directory at offset 0 checks exactly: a count N of 1 or more, the first
// start word 4 x (N + 2) (the first byte behind the directory), every start word past the one
// before it, and the end word the size of the file. Otherwise cl2 when the name ends in ".cl2",
// in any case, and cow for any other name.
Layout detect_layout(ByteSource& bytes, std::string_view name);

}  // namespace spritegif

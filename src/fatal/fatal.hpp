#pragma once

namespace spritegif {

// Writes one line on standard error and ends the process with status 1 through the normal exit
// path, so that every open stream (the merge script among them) is flushed. It lives in a file
// of its own so that a fuzz target can link a version that ends one input instead.
[[noreturn, gnu::format(printf, 1, 2)]] void fatal(const char* format, ...);

}  // namespace spritegif

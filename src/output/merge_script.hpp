#pragma once

#include <cstdint>
#include <string_view>

namespace spritegif {

// The batch script "%s.bat" that merges each animation's numbered frame GIFs into one animated
// GIF and deletes the frame GIFs. The user runs it; we never do. Every line ends in CR LF.

// Creates or empties "<name>.bat". Ends the process with "can't open batch" when it cannot or
// when that name is an input file, and before that with "can't quote name for batch" when the
// name cannot stand in its lines. A failed write, flush or close of the script ends the process
// with "can't write batch".
void open_merge_script(std::string_view name);
// Appends the merge line of output name N with frames 0 to frame_count - 1, then one delete line
// per frame:
//   gifmerge -0,0,0 -20 -l0 N_000.gif N_001.gif > N.gif
//   del N_000.gif
//   del N_001.gif
// and flushes them, so that the script holds every animation completed, whatever comes next.
void write_merge_commands(std::string_view output_name, std::int32_t frame_count);
void close_merge_script();

}  // namespace spritegif

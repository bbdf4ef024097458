#pragma once

// What the POSIX implementation files share beyond platform.hpp.

#include <string>

#include "platform/platform.hpp"

namespace spritegif::posix {

// Creates or empties the file and returns a write descriptor (close-on-exec). An existing FIFO
// without a reader fails at once instead of waiting for one. With a refusal, the file opened is
// shown to it before it is emptied.
SystemResult<int> create_file_descriptor(const std::string& path, const FileRefusal& refuse = {});

// The file of this thread that an interrupt removes besides ending its child (the child's
// output, or a file being written before it replaces another). Call with interrupts held. False
// when the name is too long to be kept, which no name that the system can open is, or when
// every thread's place is taken (see most_output_threads).
bool remove_on_interrupt(const std::string& path);
void keep_on_interrupt();

}  // namespace spritegif::posix

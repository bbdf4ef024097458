#pragma once

#include <string>

#include "platform/platform.hpp"

namespace spritegif {

// Why an output of an image could not be made, as a value: which output, at which step, and the
// system's reason. The writers throw it; the programs turn it into their line (one place for
// both forms), and the conversion of the image ends there, as a failure of fail does.
struct OutputFailure {
    enum class Step {
        create_file,   // a file written whole by us (-i, -a)
        convert,       // a frame's GIF through the converter
        quote_script,  // the script's names cannot stand in its lines
        open_script,
        write_script,
    };
    Step step = Step::create_file;
    std::string output{};   // the file, by the name it is created under
    bool is_input = false;  // the name leads to an input of the run: nothing was written
    std::string reason{};   // the system's words
    ChildFailure child{};   // convert: what went wrong with the converter
};

}  // namespace spritegif

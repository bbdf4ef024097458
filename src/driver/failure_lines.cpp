/*
 * Turns the record of a failed output into the line that reports it. output_failure_line chooses
 * by the step that failed and passes a converter's failure to converter_line, which chooses by how
 * the child process ended. The plain detail gives short wordings without a cause; otherwise the
 * reason, signal or status is added. Nothing is printed here: the text goes back to the caller.
 */
#include "driver/failure_lines.hpp"

#include <cstdarg>

#include "fatal/fatal.hpp"
#include "output/file_names.hpp"
#include "output/frame_export.hpp"

namespace spritegif {

namespace {

// The attribute lets the compiler check each call's arguments against its format, as it does for
// printf.
[[gnu::format(printf, 1, 2)]] std::string line(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = formatted(format, arguments);
    va_end(arguments);
    return text;
}

// Takes the place of the failure's reason when is_input is set; the reason is not read then.
constexpr const char* input_of_the_run = "it is an input of the run";

// "can't create NAME: WHY", as the form with options says it of a file we create.
std::string cannot_create(const OutputFailure& failure) {
    return line("can't create %s: %s\n", quoted_for_interpreter(failure.output).c_str(),
                failure.is_input ? input_of_the_run : failure.reason.c_str());
}

// Plain is answered before is_input and child are looked at, so every converter failure reads the
// same there.
std::string converter_line(const OutputFailure& failure, MessageDetail detail) {
    const std::string command = converter_command(failure.output);
    if (detail == MessageDetail::plain) return line("can't create %s\n", command.c_str());
    if (failure.is_input) return cannot_create(failure);
    const ChildFailure& child = failure.child;
    switch (child.kind) {
    case ChildFailure::Kind::output_file:
        return line("can't create %s: %s\n", quoted_for_interpreter(failure.output).c_str(), child.reason.c_str());
    case ChildFailure::Kind::start:
        return line("can't start %s: %s\n", converter_program, child.reason.c_str());
    case ChildFailure::Kind::signal:
        return line("%s: killed by signal %lu\n", command.c_str(), child.number);
    case ChildFailure::Kind::stopped_reading:
        return line("%s: stopped reading before the end of the frame\n", command.c_str());
    case ChildFailure::Kind::lost:
        return line("can't wait for %s: %s\n", converter_program, child.reason.c_str());
    // The child's number is an exit status here, but a signal's number under Kind::signal.
    default:
        return line("%s: failed with status %lu\n", command.c_str(), child.number);
    }
}

}  // namespace

std::string output_failure_line(const OutputFailure& failure, MessageDetail detail) {
    const bool plain = detail == MessageDetail::plain;
    const std::string quoted = quoted_for_interpreter(failure.output);
    switch (failure.step) {
    case OutputFailure::Step::create_file:
        return plain ? line("can't create %s\n", quoted.c_str()) : cannot_create(failure);
    case OutputFailure::Step::convert:
        return converter_line(failure, detail);
    case OutputFailure::Step::quote_script:
        return "can't quote name for batch\n";
    case OutputFailure::Step::open_script:
        if (plain) return "can't open batch\n";
        return line("can't open batch %s: %s\n", quoted.c_str(), failure.is_input ? input_of_the_run : failure.reason.c_str());
    case OutputFailure::Step::write_script:
        return plain ? "can't write batch\n" : line("can't write batch %s: %s\n", quoted.c_str(), failure.reason.c_str());
    }
    // Reached only by a step outside the cases above, and gives an empty text without a newline.
    // Leaving out a default lets compiler warnings point to a step added later.
    return {};
}

}  // namespace spritegif

#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace spritegif {

// A program that reads what we write into its standard input and whose standard output goes
// into a file that we created for it.
struct PipedChild {
    pid_t pid;
    std::FILE* input;  // binary, buffered; the write end of the pipe
};

// Creates (or empties) output_path and starts arguments[0], looked up on PATH, with its standard
// input on a new pipe and its standard output on that file; it inherits nothing else of ours.
// Returns nothing when the file cannot be made or the program cannot be started; a file that
// was created for a program that did not start is removed again. Until finish_piped_child, an
// interrupt ends the child and removes the file.
std::optional<PipedChild> start_piped_child(std::span<const char* const> arguments,
                                            const std::string& output_path);

// Closes the child's input and waits for its end. True when everything written reached the
// pipe (a child that stops reading early breaks it) and the child exited with status 0;
// otherwise the output file is removed.
bool finish_piped_child(PipedChild child);

// A child that stops reading must not kill us through SIGPIPE, nor a file-size limit through
// SIGXFSZ: both become write errors that we report. The child gets the default actions back.
void ignore_write_signals();

// On SIGINT, SIGTERM or SIGHUP: end and wait for the running child, remove the output file in
// progress and end by the same signal. A signal that was ignored when we started stays ignored.
void install_interrupt_handlers();

// While one of these lives, interrupts wait, so that what is written meanwhile lands whole.
// One at a time.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace spritegif

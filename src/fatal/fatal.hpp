#pragma once

#include <cstdarg>
#include <string>

namespace spritegif {

// The end of one conversion: the complete line that says why, "\n" included, with no program
// prefix ("no segs\n", "can't open image\n"). Thrown by fail and caught where a conversion
// starts; every file, child process and output in progress is released by its owner on the
// way there.
struct ConversionFailed {
    std::string line;
};

// How much a failure's line says. The three-argument form keeps its lines as they always were;
// the form with options names the file and adds the system's reason.
enum class MessageDetail { plain, reasons };

// Builds the line from the format and throws it as ConversionFailed. Never call it where the
// unwinding would pass through C frames (a C library's callback): end the process there.
[[noreturn, gnu::format(printf, 1, 2)]] void fail(const char* format, ...);

// Writes the failure's line on standard error as it stands and gives the exit status of a
// failed conversion, 1.
int report_failure(const ConversionFailed& failure);

// Runs one conversion as a program's main does: the exit status is 0, or after a failure 1, its
// line on standard error.
template <typename Conversion>
int run_conversion(Conversion&& conversion) {
    try {
        conversion();
    } catch (const ConversionFailed& failure) {
        return report_failure(failure);
    }
    return 0;
}

// The text that printf would write for the format and arguments.
std::string formatted(const char* format, std::va_list arguments);

}  // namespace spritegif

/*
 * Turns printf-style messages into the exception that ends a conversion and, where that is caught,
 * into a line on standard error and exit status 1.
 */
#include "fatal/fatal.hpp"

#include <cstdio>

namespace spritegif {

std::string formatted(const char* format, std::va_list arguments) {
    std::va_list again;
    // Measuring the length uses up arguments, so the writing pass needs its own copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    // A negative length, vsnprintf's error result, gives empty text.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The string's terminator takes the one that vsnprintf writes.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void fail(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string line = formatted(format, arguments);
    va_end(arguments);
    throw ConversionFailed{std::move(line)};
}

int report_failure(const ConversionFailed& failure) {
    std::fwrite(failure.line.data(), 1, failure.line.size(), stderr);
    return 1;
}

}  // namespace spritegif

/*
 * Collects printf-style output into one process-wide string, so tests can compare what a print
 * callback wrote.
 */
#include "support/print_capture.h"

#include <cstdarg>
#include <cstdio>

namespace skarpel::testing {

std::string& printed() {
    static std::string text;
    return text;
}

int capture_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // A first pass with a null buffer only measures the length. args is copied first because using
    // a va_list consumes it.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length), '\0');
        // size + 1 leaves room for the terminating null that vsnprintf writes just past size().
        std::vsnprintf(text.data(), text.size() + 1, format, args);
        printed() += text;
    }
    va_end(args);
    return length;
}

}  // namespace skarpel::testing

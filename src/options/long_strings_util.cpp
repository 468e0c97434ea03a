#include "options/long_strings_util.h"

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "base/kx_no_memory.h"

namespace {

// Wraps `text` (not empty) into lines of fewer than `capacity` characters; see the header.
std::string wrap(std::string_view text, std::size_t indent, std::size_t capacity) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 8);
    const std::string indentation(indent, ' ');
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t line = 0;  // bytes of `rest` taken into the current line
        for (;;) {
            const std::size_t blank = rest.find(' ', line);
            if (blank == std::string_view::npos) {
                // The last word: taken only when the whole line stays below the capacity.
                if (rest.size() < capacity) {
                    out.append(rest).append("\n");
                } else if (line == 0) {
                    out.append(rest).append("\n");
                } else {
                    out.append(rest.substr(0, line)).append("\n").append(indentation);
                    out.append(rest.substr(line)).append("\n");
                }
                return out;
            }
            const std::size_t word_end = blank + 1;  // the word keeps its blank
            if (blank < capacity) {
                line = word_end;
                continue;
            }
            if (line == 0) {
                // Not even the first word fits: the rest becomes one line.
                out.append(rest).append("\n");
                return out;
            }
            out.append(rest.substr(0, line)).append("\n").append(indentation);
            rest.remove_prefix(line);
            break;
        }
    }
    return out;
}

}  // namespace

KX_string LongStringsUtil_ReformatLongString(const KX_string& text, int indent, int width) {
    return KX_guard_no_memory(KX_string(), [&] {
        if (text.empty()) return KX_string::from("\n");
        // Computed wide: extreme widths and indents must not overflow.
        const int64_t capacity =
            width >= indent ? int64_t{width} - int64_t{indent} - 1 : int64_t{0};
        std::string out;
        if (capacity <= 0 || indent < 0) {
            out.append(text.view()).append("\n");
        } else {
            out = wrap(text.view(), static_cast<std::size_t>(indent),
                       static_cast<std::size_t>(capacity));
        }
        return KX_string::from(out);
    });
}

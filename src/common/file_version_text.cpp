// Dotted decimal version text.
#include "common/file_version_text.h"

#include <cctype>
#include <limits>

namespace updcom_version_detail {

namespace {

bool is_space(char ch) {
    // The cast keeps bytes above 127 from reaching std::isspace as negative values.
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}
bool is_digit(char ch) {
    // Accepts only ASCII digits, whatever the locale.
    return ch >= '0' && ch <= '9';
}

// One number at text[*at...]; false when there is none.
bool scan_number(std::string_view text, std::size_t* at, long* number) {
    std::size_t i = *at;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // On failure *at and *number are left unchanged.
    if (i >= text.size() || !is_digit(text[i])) return false;
    // Accumulated as a negative number so that the smallest long is reachable.
    constexpr long kMin = std::numeric_limits<long>::min();
    long value = 0;
    bool clamped = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        const long digit = text[i] - '0';
        // Once the next digit would pass the smallest long, the remaining digits are still
        // consumed but ignored. A positive overflow gives the largest long and a negative one the
        // smallest. "9223372036854775808" without a sign reaches exactly the smallest long and
        // maps to the largest.
        if (value < (kMin + digit) / 10) {
            clamped = true;
        } else if (!clamped) {
            value = value * 10 - digit;
        }
    }
    if (clamped) {
        *number = negative ? kMin : std::numeric_limits<long>::max();
    } else if (negative) {
        *number = value;
    } else {
        *number = value == kMin ? std::numeric_limits<long>::max() : -value;
    }
    *at = i;
    return true;
}

}  // namespace

std::size_t scan_dotted_parts(std::string_view text, long* parts, std::size_t count) {
    std::size_t read = 0;
    std::size_t at = 0;
    while (read < count) {
        if (read > 0) {
            // A dot must follow the previous number immediately. " 1. 2.x" reads 1 and 2, because
            // blanks after a dot are skipped, while "1 .2" reads only 1.
            if (at >= text.size() || text[at] != '.') break;
            ++at;
        }
        if (!scan_number(text, &at, &parts[read])) break;
        ++read;
    }
    return read;
}

}  // namespace updcom_version_detail

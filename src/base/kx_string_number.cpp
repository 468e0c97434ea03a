// Parsing KX_string text as integers.
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/kx_cstring.h"
#include "base/kx_string.h"

namespace {

struct Parsed {
    int64_t value = 0;
    bool parsed_any = false;   // at least one digit was taken
    bool out_of_range = false;
    uint32_t end = 0;          // index of the first byte not parsed
    bool clean_end = false;    // only POSIX white space (or nothing) follows the number
};

// Parses like the C library's strtoll (leading white space and a sign accepted; base 0 picks
// 16 for a 0x prefix, 8 for a leading 0, else 10) and checks what follows the number. The base
// must be 0 or 2-36.
Parsed parse(const KX_string& value, int base) {
    Parsed result;
    const char* text = value.c_str();
    char* stop = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &stop, base);
    const int error = errno;
    result.value = parsed;
    result.out_of_range = error == ERANGE;
    result.parsed_any = stop != text;
    result.end = static_cast<uint32_t>(stop - text);
    result.clean_end = true;
    // A NUL inside the text stops the parse; it is not white space, so such text is refused.
    for (uint32_t i = result.end; i < value.size(); ++i) {
        if (!KX_isspace_posix(static_cast<unsigned char>(text[i]))) {
            result.clean_end = false;
            break;
        }
    }
    return result;
}

bool accepted(const Parsed& parsed) {
    return parsed.parsed_any && !parsed.out_of_range && parsed.clean_end;
}

int32_t low_32_bits(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

bool parse_int64(const KX_string& value, int64_t* out) {
    if (out == nullptr || KX_string_is_empty(value)) return false;
    const Parsed parsed = parse(value, 0);
    *out = parsed.value;
    return accepted(parsed);
}

}  // namespace

bool KX_string_to_number(const KX_string& value, int32_t* out) {
    if (out == nullptr || KX_string_is_empty(value)) return false;
    const Parsed parsed = parse(value, 0);
    *out = low_32_bits(parsed.value);
    return accepted(parsed);
}

bool KX_string_to_int(const KX_string& value, int32_t* out) {
    if (out == nullptr || KX_string_is_empty(value)) return false;
    const Parsed parsed = parse(value, 0);
    *out = low_32_bits(parsed.value);
    return accepted(parsed) && parsed.value >= std::numeric_limits<int32_t>::min() &&
           parsed.value <= std::numeric_limits<int32_t>::max();
}

bool KX_string_to_ulong(const KX_string& value, int64_t* out) { return parse_int64(value, out); }

bool KX_string_to_int64(const KX_string& value, int64_t* out) { return parse_int64(value, out); }

int KX_string_to_int64_base(const KX_string& value, int64_t* out, int64_t* end_index, int base) {
    if (out == nullptr || KX_string_is_empty(value)) return EINVAL;
    if (base != 0 && (base < 2 || base > 36)) return EINVAL;
    const Parsed parsed = parse(value, base);
    *out = parsed.value;
    if (end_index != nullptr) *end_index = parsed.parsed_any ? int64_t{parsed.end} : -1;
    if (parsed.out_of_range) return ERANGE;
    if (!parsed.parsed_any || !parsed.clean_end) return EINVAL;
    return 0;
}

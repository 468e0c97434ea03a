// New values taken from part of a KX_string: left, right, middle and tokens.
#include <algorithm>

#include "base/kx_string.h"

namespace {

// A new value holding `part` of `value`; the whole text is shared rather than copied.
KX_string part_of(const KX_string& value, std::string_view part) {
    if (part.size() == value.size()) return KX_string_make_copy(value);
    return KX_string::from(part);
}

}  // namespace

KX_string KX_string_get_left(const KX_string& value, uint32_t n) {
    if (KX_string_is_empty(value)) return KX_string();
    return part_of(value, value.view().substr(0, n));
}

KX_string KX_string_get_right(const KX_string& value, uint32_t n) {
    if (KX_string_is_empty(value)) return KX_string();
    const uint32_t count = std::min(n, value.size());
    return part_of(value, value.view().substr(value.size() - count));
}

KX_string KX_string_get_substr(const KX_string& value, uint32_t start, uint32_t n) {
    if (KX_string_is_empty(value) || start >= value.size()) return KX_string();
    return part_of(value, value.view().substr(start, n));
}

KX_string KX_string_tok(const KX_string& value, const char* delimiters, KX_string* rest) {
    if (value.is_null() || delimiters == nullptr || rest == nullptr || rest->is_null()) {
        return KX_string();
    }
    const KX_string source = value.empty() ? *rest : value;
    if (source.empty()) return KX_string();
    *rest = KX_string();

    std::string_view text = source.view();
    text = text.substr(0, text.find('\0'));  // tokens end at the first NUL
    const size_t first = text.find_first_not_of(delimiters);
    if (first == std::string_view::npos) return KX_string();
    const size_t end = text.find_first_of(delimiters, first);
    if (end != std::string_view::npos) *rest = KX_string::from(text.substr(end));
    return KX_string::from(text.substr(first, end == std::string_view::npos ? end : end - first));
}

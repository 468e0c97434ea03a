// Case mapping of KX_string text through the current locale's character tables.
#include <cctype>

#include "base/kx_string.h"

using namespace kx_string_detail;

namespace {

using CaseMap = int (*)(int);

// Maps every alphabetic byte of the variable's own block; other bytes stay.
bool map_case(KX_string* s, CaseMap map) {
    if (s == nullptr || s->is_null()) return false;
    // An empty text returns before make_private, so the shared static empty block is never
    // written.
    if (s->empty()) return true;
    // Taking a block of its own first keeps the change from showing through other variables
    // sharing the old block.
    if (!make_private(s)) return false;
    char* text = text_of(s->block());
    for (uint32_t i = 0; i < s->size(); ++i) {
        // The byte goes through unsigned char because isalpha and the map expect values in that
        // range.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (std::isalpha(byte) != 0) text[i] = static_cast<char>(map(byte));
    }
    return true;
}

KX_string mapped_copy(const KX_string& value, CaseMap map) {
    if (KX_string_is_empty(value)) return KX_string();
    KX_string copy = KX_string_make_clone(value);
    // A failed clone or mapping also returns the empty value, so callers cannot tell failure from
    // empty input.
    if (copy.empty() || !map_case(&copy, map)) return KX_string();
    return copy;
}

int lower(int ch) { return std::tolower(ch); }
int upper(int ch) { return std::toupper(ch); }

}  // namespace

bool KX_string_make_lower(KX_string* s) { return map_case(s, lower); }
bool KX_string_make_upper(KX_string* s) { return map_case(s, upper); }

KX_string KX_string_to_lower(const KX_string& value) { return mapped_copy(value, lower); }
KX_string KX_string_to_upper(const KX_string& value) { return mapped_copy(value, upper); }

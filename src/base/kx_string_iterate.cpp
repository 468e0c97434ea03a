// Walking a KX_string one byte at a time.
#include "base/kx_string.h"

uint32_t KX_string_it_start(const KX_string& value, uint32_t* cursor) {
    if (value.is_null() || cursor == nullptr) return KX_STRING_INVALID_INDEX;
    *cursor = 0;
    return *cursor;
}

KX_string KX_string_it_next(const KX_string& value, uint32_t* cursor) {
    if (value.is_null() || cursor == nullptr) return KX_string();
    const uint32_t at = *cursor;
    // The walk ends at the first NUL as well as at the end of the text.
    if (at >= value.size() || value.c_str()[at] == '\0') return KX_string();
    ++*cursor;
    return KX_string::from(value.view().substr(at, 1));
}

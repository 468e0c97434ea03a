// Small bridge between string views and KX_string values for the option library.
#pragma once

#include <string_view>

#include "base/kx_string.h"

namespace skarpel::options {

// Stores `text` into *out; false when memory runs out (an empty text always succeeds).
inline bool make_text(std::string_view text, KX_string* out) {
    *out = KX_string::from(text);
    return text.empty() || out->size() == text.size();
}

}  // namespace skarpel::options

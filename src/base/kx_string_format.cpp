// printf-style formatting into a KX_string.
#include <cstdio>
#include <cstring>

#include "base/kx_string.h"

using namespace kx_string_detail;

namespace {

// The largest formatting buffer: a text and its terminator must fit in it.
constexpr uint32_t kMaxFormatBuffer = 4194304;

bool is_usable(const KX_string* s) { return s != nullptr && !s->is_null(); }

bool fail_empty(KX_string* s) {
    *s = KX_string();
    return false;
}

}  // namespace

bool KX_string_printf(KX_string* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool result = KX_string_vprintf(s, format, args);
    va_end(args);
    return result;
}

bool KX_string_vprintf(KX_string* s, const char* format, va_list args) {
    if (!is_usable(s) || format == nullptr) return false;
    // The text is formatted into a new block before the variable lets go of its old one, so the
    // arguments may point into the variable's own text.
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0 || static_cast<uint32_t>(needed) >= kMaxFormatBuffer) return fail_empty(s);
    if (needed == 0) {
        *s = KX_string();
        return true;
    }
    const auto length = static_cast<uint32_t>(needed);
    KX_string_block* block = new_block(length);
    if (block == nullptr) return fail_empty(s);
    std::vsnprintf(text_of(block), size_t{length} + 1, format, args);
    // A %c of NUL ends the text there, as it would for any zero-terminated result.
    set_length(block, static_cast<uint32_t>(strnlen(text_of(block), length)));
    assign_block(s, block);
    if (s->empty()) *s = KX_string();
    return true;
}

bool KX_string_nprintf(KX_string* s, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool result = KX_string_vnprintf(s, size, format, args);
    va_end(args);
    return result;
}

bool KX_string_vnprintf(KX_string* s, uint32_t size, const char* format, va_list args) {
    if (!is_usable(s) || format == nullptr || size == 0) return false;
    KX_string_block* block = new_block(size);
    if (block == nullptr) return fail_empty(s);
    char* text = text_of(block);
    const int written = std::vsnprintf(text, size, format, args);
    assign_block(s, block);
    if (written <= 0 || static_cast<uint32_t>(written) >= size) {
        // Nothing of a cut or failed text is kept.
        std::memset(text, 0, size_t{block->capacity} + 1);
        set_length(block, 0);
        return false;
    }
    set_length(block, static_cast<uint32_t>(strnlen(text, static_cast<uint32_t>(written))));
    return true;
}

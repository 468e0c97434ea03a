// Wide-character twins of the message-resource functions: the same tables, text converted from
// the stored UTF-8 into wchar_t.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "logging/kxmres.h"

namespace {
// One handle is shared by the functions without _mf. Init refuses while it is set, and cleanupW
// empties it so init can run again.
std::unique_ptr<kxmres_handle>& global_handle() {
    static std::unique_ptr<kxmres_handle> handle;
    return handle;
}

// Frees the composed byte text on every return path; a null text goes to std::free, which ignores
// it.
struct ByteText {
    char* text = nullptr;
    ~ByteText() { kxmres_free(text); }
};
}  // namespace

// *room counts wchar_t both ways: free space on entry and what is left on return. The result
// points after the last character written; no terminator is written. It is null on any failure,
// including a full output or input left unconverted. Example: "héllo" is 6 bytes; with room 6,
// five wchar_t are written, room becomes 1 and destination + 5 is returned.
wchar_t* kxmres_utf8_to_wchar_t(const char* source, size_t length, wchar_t* destination,
                                size_t* room) {
    if (destination == nullptr || room == nullptr || (source == nullptr && length > 0)) {
        return nullptr;
    }
    iconv_t converter = libiconv_open("WCHAR_T", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
    char* in = const_cast<char*>(source);  // iconv's interface; the input is not written
    size_t in_left = length;
    char* out = reinterpret_cast<char*>(destination);
    // iconv counts bytes, so the wchar_t room is scaled to bytes here and back at the end.
    size_t out_left = *room * sizeof(wchar_t);
    const size_t converted = libiconv(converter, &in, &in_left, &out, &out_left);
    libiconv_close(converter);
    if (converted == static_cast<size_t>(-1) || in_left != 0) return nullptr;
    *room = out_left / sizeof(wchar_t);
    return reinterpret_cast<wchar_t*>(out);
}

int kxmres_initW_mf(const char* path, std::unique_ptr<kxmres_handle>* handle) {
    // Both wide init paths end in the narrow ones, so one table serves narrow and wide lookups.
    return kxmres_initA_mf(path, handle);
}

int kxmres_initW(const char* path) {
    if (global_handle() != nullptr) return KXMRES_ERR_GENERAL;
    return kxmres_initW_mf(path, &global_handle());
}

int kxmres_wcsinitW_mf(const wchar_t* path, std::unique_ptr<kxmres_handle>* handle) {
    return kxmres_wcsinitA_mf(path, handle);
}

int kxmres_wcsinitW(const wchar_t* path) {
    if (global_handle() != nullptr) return KXMRES_ERR_GENERAL;
    return kxmres_wcsinitW_mf(path, &global_handle());
}

int kxmres_vgetMessageW_mf(const kxmres_handle* handle, int id, int arg_count, wchar_t** output,
                           size_t output_size, va_list args) {
    // Same output contract as the narrow lookup, but in wchar_t units. The check comes before the
    // lookup, so nothing is allocated for a bad call.
    if (output == nullptr || (output_size > 0 && *output == nullptr)) return KXMRES_ERR_GENERAL;
    ByteText bytes;
    va_list list;
    va_copy(list, args);
    // The byte text is always looked up in allocated mode, so its length needs no guess.
    const int result = kxmres_vgetMessageA_mf(handle, id, arg_count, &bytes.text, 0, list);
    va_end(list);
    // A count mismatch still has a complete text, which is converted here, and the mismatch code
    // is returned at the end.
    if (result != 0 && result != KXMRES_ARG_COUNT_MISMATCH) return result;

    const size_t length = std::strlen(bytes.text);
    // A UTF-8 text never has more characters than bytes.
    std::vector<wchar_t> wide(length + 1);
    // One slot fewer than the vector, keeping room for the terminator written after conversion.
    size_t room = length;
    wchar_t* end = kxmres_utf8_to_wchar_t(bytes.text, length, wide.data(), &room);
    if (end == nullptr) return KXMRES_ERR_CONVERSION;
    *end = L'\0';
    const size_t needed = static_cast<size_t>(end - wide.data()) + 1;
    if (output_size == 0) {
        auto* copy = static_cast<wchar_t*>(std::malloc(needed * sizeof(wchar_t)));
        if (copy == nullptr) return KXMRES_ERR_GENERAL;
        std::memcpy(copy, wide.data(), needed * sizeof(wchar_t));
        *output = copy;
    } else {
        // If the buffer is too small, nothing is copied and the size in wchar_t, terminator
        // included, is returned.
        if (output_size < needed) return static_cast<int>(needed);
        std::memcpy(*output, wide.data(), needed * sizeof(wchar_t));
    }
    return result;
}

int kxmres_getMessageW_mf(const kxmres_handle* handle, int id, int arg_count, wchar_t** output,
                          size_t output_size, ...) {
    va_list args;
    va_start(args, output_size);
    const int result = kxmres_vgetMessageW_mf(handle, id, arg_count, output, output_size, args);
    va_end(args);
    return result;
}

int kxmres_vgetMessageW(int id, int arg_count, wchar_t** output, size_t output_size,
                        va_list args) {
    if (global_handle() == nullptr) return KXMRES_ERR_GENERAL;
    return kxmres_vgetMessageW_mf(global_handle().get(), id, arg_count, output, output_size, args);
}

int kxmres_getMessageW(int id, int arg_count, wchar_t** output, size_t output_size, ...) {
    va_list args;
    va_start(args, output_size);
    const int result = kxmres_vgetMessageW(id, arg_count, output, output_size, args);
    va_end(args);
    return result;
}

int kxmres_cleanupW_mf(std::unique_ptr<kxmres_handle>* handle) { return kxmres_cleanupA_mf(handle); }

int kxmres_cleanupW() {
    if (global_handle() == nullptr) return KXMRES_ERR_GENERAL;
    return kxmres_cleanupW_mf(&global_handle());
}

// Frees a text that kxmres_vgetMessageW_mf allocated in allocated mode.
void kxmres_freeW(wchar_t* text) { std::free(text); }

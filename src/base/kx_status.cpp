// Texts of the base library's status codes.
#include "base/kx_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// One row of the text table: every code from first to last, both ends included, shares the same
// text.
struct TextRow {
    int first;
    int last;
    const char* text;
};

// table_text scans these rows in order and takes the first row whose range holds the code, so
// 120075 gives "Semaphore has error." and 120030, which no row holds, gives null. The row of
// 120100 has an empty text, so library_code_text falls back to the detail string for it.
constexpr TextRow kTexts[] = {
    {120001, 120021, "Service has error."},
    {120050, 120050, "Locale catalog is invalid."},
    {120051, 120051, "Locale catalog could not be found."},
    {120052, 120052, "Locale is already initialized."},
    {120070, 120078, "Semaphore has error."},
    {120080, 120080, "Conversion failed."},
    {120100, 120100, ""},
    {120101, 120101, "Command line parsing failed."},
    {120102, 120102, "Configuration file parsing failed."},
    {120110, 120111, "Execution unit has error."},
    {120120, 120120, "Thread pool queue is full."},
    {120140, 120140, "The value must be a number and can end with the K, M or G suffix."},
    {120141, 120141,
     "Expected listen address format is 'inet:port[@host]' or 'unix:socket_path'."},
    {120142, 120142, "Expected tcp address format is '[host:]port'."},
    {120143, 120143, "Expected socket permissions format is '[user:[group]/]mode'."},
    {120150, 120150, "Path is not absolute."},
    {120151, 120151, "Path does not exist."},
    {120152, 120152, "Path is not a directory."},
    {120153, 120153, "Path cannot be accessed (no read permission)."},
    {120154, 120154, "Path cannot be accessed (no write permission)."},
    {120155, 120155, "Path cannot be accessed (no execute permission)."},
    {120156, 120156, "Path is not a file."},
    {120157, 120157, "Path is not a unix socket file."},
    {120160, 120160, "Value is not a decimal number in accepted range."},
    {120161, 120161, "Port value is not a number in accepted range."},
    {120162, 120162, "Accepted values are '0' and '1'."},
    {120163, 120163, "Value is not accepted."},
    {120164, 120164, "Value is not an octal number in accepted range."},
    {120170, 120170, "No read permission."},
    {120171, 120171, "No write permission."},
    {120172, 120172, "No execute permission."},
    {120173, 120173, "Unknown syslog facility."},
    {120174, 120174, "File size is not in the accepted range."},
    {120175, 120175, "Value does not respect the list format."},
};

// The text KX_strerror gives for a code inside the library's range that has no row in the table.
constexpr const char* kUnknownText = "Error code is unknown.";

// The path texts of 120150-120157 in order: "Path '" + the path + one of these.
constexpr const char* kPathEndings[] = {
    "' is not absolute.",
    "' does not exist.",
    "' is not a directory.",
    "' cannot be accessed (no read permission).",
    "' cannot be accessed (no write permission).",
    "' cannot be accessed (no execute permission).",
    "' is not a file.",
    "' is not a unix socket file.",
};

// Codes in this range take the library's table; all others, including 0 and the system and
// portable-runtime numbers, take the system's text.
bool in_library_range(int code) { return code >= KX_STATUS_FIRST && code <= KX_STATUS_LAST; }

// The table's text of a library code; null for a code without a row.
const char* table_text(int code) {
    for (const TextRow& row : kTexts) {
        if (code >= row.first && code <= row.last) return row.text;
    }
    return nullptr;
}

// strerror_r comes in two forms; the GNU one returns the text, the XSI one fills the buffer.
[[maybe_unused]] const char* chosen_text(const char* gnu_result, const char*) { return gnu_result; }
// Overload resolution picks this form when strerror_r returns int; a nonzero result means the
// buffer was not filled, so a fixed text is used in its place.
[[maybe_unused]] const char* chosen_text(int xsi_result, const char* buffer) {
    return xsi_result == 0 ? buffer : "Unknown error";
}

// Which chosen_text runs is settled at compile time by strerror_r's return type; the GNU form may
// return a text that is not scratch at all.
const char* system_text(int code, char* scratch, size_t size) {
    return chosen_text(strerror_r(code, scratch, size), scratch);
}

// The detail as a string, when it is one and not empty.
const KX_string* detail_string(const void* detail, int detail_kind) {
    if (detail == nullptr || detail_kind != KX_DETAIL_STRING) return nullptr;
    const auto* text = static_cast<const KX_string*>(detail);
    return KX_string_is_empty(*text) ? nullptr : text;
}

// The text with the path for 120150-120157; false when the detail is no path.
bool path_text(int code, const void* detail, int detail_kind, KX_string* out) {
    // Only the eight path codes qualify, and the ending is found by offset from 120150: 120152
    // with the path /tmp/x gives "Path '/tmp/x' is not a directory."
    if (code < KX_EPATH_NOT_ABSOLUTE || code > KX_EPATH_NOT_SOCKET) return false;
    const KX_string* path = detail_string(detail, detail_kind);
    if (path == nullptr) return false;
    KX_string text = KX_string_from_cstr("Path '");
    if (!KX_string_append_cstr(&text, KX_string_get_cstr(*path)) ||
        !KX_string_append_cstr(&text, kPathEndings[code - KX_EPATH_NOT_ABSOLUTE])) {
        // On a failed append out is left as it was, and the caller goes on to the next form,
        // ending at the table text.
        return false;
    }
    KX_string_copy(out, text);
    return true;
}

// The text with the accepted range for 120160, 120161, 120164 and 120174.
bool range_text(int code, const void* detail, int detail_kind, KX_string* out) {
    const bool ranged = code == KX_EVALUE_DECIMAL_RANGE || code == KX_EVALUE_PORT_RANGE ||
                        code == KX_EVALUE_OCTAL_RANGE || code == KX_EFILE_SIZE_RANGE;
    // A range detail must come as KX_DETAIL_VALUES pointing at a KX_error_bounds; any other detail
    // falls back to the plain table text.
    if (!ranged || detail == nullptr || detail_kind != KX_DETAIL_VALUES) return false;
    const auto* bounds = static_cast<const KX_error_bounds*>(detail);
    const long long low = bounds->low;
    const long long high = bounds->high;
    switch (code) {
        case KX_EVALUE_DECIMAL_RANGE:
            return KX_string_printf(
                out, "Accepted values are decimal numbers between '%lld' and '%lld'.", low, high);
        case KX_EVALUE_PORT_RANGE:
            return KX_string_printf(
                out, "Accepted port values are numbers between '%lld' and '%lld'.", low, high);
        case KX_EVALUE_OCTAL_RANGE:
            // The bounds are printed in base eight: low 0 and high 511 give '0' and '777'.
            return KX_string_printf(
                out, "Accepted values are octal numbers between '%llo' and '%llo'.",
                static_cast<unsigned long long>(low), static_cast<unsigned long long>(high));
        case KX_EFILE_SIZE_RANGE:
            return KX_string_printf(
                out, "Accepted file size values are decimal numbers between '%lld' and '%lld'.",
                low, high);
        default:
            return false;
    }
}

// The text with the accepted values for 120163 and 120175.
bool list_text(int code, const void* detail, int detail_kind, KX_string* out) {
    if (code != KX_EVALUE_NOT_ACCEPTED && code != KX_EVALUE_LIST_FORMAT) return false;
    if (detail == nullptr || detail_kind != KX_DETAIL_VALUES) return false;
    const auto* list = static_cast<const KX_error_list*>(detail);
    // An empty or missing list falls back to the table text.
    if (list->items == nullptr || list->count == 0) return false;
    KX_string text = KX_string_from_cstr(
        code == KX_EVALUE_NOT_ACCEPTED
            ? "Accepted values are "
            : "Accepted value is a list of unique elements separated by comma (','). "
              "Available elements are ");
    for (size_t i = 0; i < list->count; ++i) {
        if (i > 0 && !KX_string_append_cstr(&text, ", ")) return false;
        // A null item adds nothing, but its separator is still written: items "a", null, "b" give
        // "Accepted values are a, , b."
        if (list->items[i] != nullptr && !KX_string_append_cstr(&text, list->items[i])) {
            return false;
        }
    }
    if (!KX_string_append_cstr(&text, ".")) return false;
    KX_string_copy(out, text);
    return true;
}

// The forms that use a detail are tried first, in a fixed order. Each returns false for codes or
// details it does not take, so at most one of them writes out.
void library_code_text(int code, const void* detail, int detail_kind, KX_string* out) {
    if (path_text(code, detail, detail_kind, out)) return;
    if (range_text(code, detail, detail_kind, out)) return;
    if (list_text(code, detail, detail_kind, out)) return;
    const char* text = table_text(code);
    if (text != nullptr && text[0] != '\0') {
        KX_string_copy_cstr(out, text);
        return;
    }
    // A code without a text of its own carries its message in the detail.
    if (const KX_string* message = detail_string(detail, detail_kind)) KX_string_copy(out, *message);
}

// The detail string, if any, is placed before the system text. The joined result is cut to 511
// bytes and appended to what out already holds, not put in its place.
void foreign_code_text(int code, const void* detail, int detail_kind, KX_string* out) {
    const KX_string* prefix = detail_string(detail, detail_kind);
    char text[256];
    KX_strerror(code, text, sizeof text);
    char joined[512];
    std::snprintf(joined, sizeof joined, "%s%s", prefix != nullptr ? prefix->c_str() : "", text);
    KX_string_append_cstr(out, joined);
}

}  // namespace

// The text is cut to size - 1 bytes: with size 8, code 120080 gives "Convers". A null buffer or a
// zero size returns buffer untouched.
char* KX_strerror(int code, char* buffer, size_t size, int /*ignored*/) {
    if (buffer == nullptr || size == 0) return buffer;
    char scratch[256] = {};
    const char* text = nullptr;
    if (in_library_range(code)) {
        text = table_text(code);
        if (text == nullptr) text = kUnknownText;
    } else {
        text = system_text(code, scratch, sizeof scratch);
    }
    // strnlen stops at size - 1, which leaves room for the terminator written below.
    const size_t length = strnlen(text, size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

int kxpal_error_to_string(int code, const void* detail, int detail_kind, KX_string* out) {
    // EINVAL is returned before any text is built, so out is left untouched.
    if (out == nullptr || out->is_null()) return EINVAL;
    if (in_library_range(code)) {
        library_code_text(code, detail, detail_kind, out);
    } else {
        foreign_code_text(code, detail, detail_kind, out);
    }
    return 0;
}

// Both spaces share one text function, and it decides by the code alone. Codes below 120001 in
// this space, and every code of the extended space, take the system-text path.
const KX_error_space KX_ESPACE = {1, 0, 169999, 0, kxpal_error_to_string};
const KX_error_space KX_ESPACE_EXTENDED = {2, 620000, 2147483647, 0, kxpal_error_to_string};

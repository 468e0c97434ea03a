// Equality tests between KX_string values and zero-terminated strings.
#include <cctype>
#include <cstring>

#include "base/kx_string.h"

namespace {

// 0 when equal; -1 for a null side or different lengths; else the sign of the first differing
// byte taken as unsigned.
int compare_exact(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return -1;
    const int order = std::memcmp(a.data(), b.data(), a.size());
    return order == 0 ? 0 : (order < 0 ? -1 : 1);
}

unsigned char lower_byte(char ch) {
    return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(ch)));
}

// 0 when equal after mapping both sides through the locale's lower-case table, else -1.
int compare_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return -1;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower_byte(a[i]) != lower_byte(b[i])) return -1;
    }
    return 0;
}

}  // namespace

int KX_string_cmp(const KX_string& a, const KX_string& b) {
    if (a.is_null() || b.is_null()) return -1;
    return compare_exact(a.view(), b.view());
}

int KX_string_cmp_nocase(const KX_string& a, const KX_string& b) {
    if (a.is_null() || b.is_null()) return -1;
    return compare_nocase(a.view(), b.view());
}

int KX_string_cmp_cstr(const KX_string& value, const char* cstr) {
    if (value.is_null() || cstr == nullptr) return -1;
    return compare_exact(value.view(), cstr);
}

int KX_string_cmp_cstr_nocase(const KX_string& value, const char* cstr) {
    if (value.is_null() || cstr == nullptr) return -1;
    return compare_nocase(value.view(), cstr);
}

// Searching a KX_string: needles, single bytes, byte sets and counts.
#include <algorithm>
#include <cstring>

#include "base/kx_string.h"

namespace {

constexpr uint32_t kNotFound = KX_STRING_INVALID_INDEX;

// The position a string_view search returned, as a KX_string index.
uint32_t to_index(size_t position) {
    return position == std::string_view::npos ? kNotFound : static_cast<uint32_t>(position);
}

// A zero-terminated needle as a view; an empty view for a null pointer.
std::string_view cstr_view(const char* cstr) {
    return cstr == nullptr ? std::string_view() : std::string_view(cstr);
}

uint32_t find_view(const KX_string& value, uint32_t start, std::string_view needle) {
    if (value.is_null() || needle.empty() || needle.size() > value.size()) return kNotFound;
    return to_index(value.view().find(needle, start));
}

// The last occurrence that begins at or before min(start, length - needle length); a start
// beyond the text counts as its last byte.
uint32_t rfind_view(const KX_string& value, uint32_t start, std::string_view needle) {
    if (value.is_null() || needle.empty() || needle.size() > value.size()) return kNotFound;
    const uint32_t from = std::min(start, value.size() - 1);
    return to_index(value.view().rfind(needle, from));
}

// The text up to its first NUL: set searches and iteration never walk past it.
std::string_view walkable(const KX_string& value) {
    const std::string_view text = value.view();
    return text.substr(0, std::min(text.size(), text.find('\0')));
}

bool in_set(std::string_view set, char ch) { return set.find(ch) != std::string_view::npos; }

// Upward walk from start: the first byte whose membership in the set equals `member`.
uint32_t first_in_set(const KX_string& value, std::string_view set, uint32_t start,
                      bool member) {
    if (value.is_null() || set.empty()) return kNotFound;
    const std::string_view text = walkable(value);
    for (size_t i = start; i < text.size(); ++i) {
        if (in_set(set, text[i]) == member) return static_cast<uint32_t>(i);
    }
    return kNotFound;
}

// Downward walk from start (a start beyond the text counts as its last byte) to position 0.
uint32_t last_in_set(const KX_string& value, std::string_view set, uint32_t start,
                     bool member) {
    if (value.is_null() || set.empty()) return kNotFound;
    const std::string_view text = walkable(value);
    if (text.empty()) return kNotFound;
    for (size_t i = std::min<size_t>(start, text.size() - 1) + 1; i-- > 0;) {
        if (in_set(set, text[i]) == member) return static_cast<uint32_t>(i);
    }
    return kNotFound;
}

// A set given as a KX_string: the bytes before its first NUL.
std::string_view set_of(const KX_string& set) { return walkable(set); }

}  // namespace

uint32_t KX_string_find(const KX_string& value, uint32_t start, const KX_string& needle) {
    if (needle.is_null()) return kNotFound;
    return find_view(value, start, needle.view());
}

uint32_t KX_string_find_cstr(const KX_string& value, uint32_t start, const char* cstr) {
    return find_view(value, start, cstr_view(cstr));
}

uint32_t KX_string_find_char(const KX_string& value, uint32_t start, char ch) {
    if (value.is_null()) return kNotFound;
    return to_index(value.view().find(ch, start));
}

uint32_t KX_string_rfind(const KX_string& value, uint32_t start, const KX_string& needle) {
    if (needle.is_null()) return kNotFound;
    return rfind_view(value, start, needle.view());
}

uint32_t KX_string_rfind_cstr(const KX_string& value, uint32_t start, const char* cstr) {
    return rfind_view(value, start, cstr_view(cstr));
}

uint32_t KX_string_rfind_char(const KX_string& value, uint32_t start, char ch) {
    if (value.is_null() || value.empty()) return kNotFound;
    return to_index(value.view().rfind(ch, std::min(start, value.size() - 1)));
}

uint32_t KX_string_find_first_of(const KX_string& value, const KX_string& set, uint32_t start) {
    if (set.is_null()) return kNotFound;
    return first_in_set(value, set_of(set), start, true);
}

uint32_t KX_string_find_first_of_cstr(const KX_string& value, const char* set, uint32_t start) {
    return first_in_set(value, cstr_view(set), start, true);
}

uint32_t KX_string_find_first_not_of(const KX_string& value, const KX_string& set,
                                     uint32_t start) {
    if (set.is_null()) return kNotFound;
    return first_in_set(value, set_of(set), start, false);
}

uint32_t KX_string_find_first_not_of_cstr(const KX_string& value, const char* set,
                                          uint32_t start) {
    return first_in_set(value, cstr_view(set), start, false);
}

uint32_t KX_string_find_last_of(const KX_string& value, const KX_string& set, uint32_t start) {
    if (set.is_null()) return kNotFound;
    return last_in_set(value, set_of(set), start, true);
}

uint32_t KX_string_find_last_of_cstr(const KX_string& value, const char* set, uint32_t start) {
    return last_in_set(value, cstr_view(set), start, true);
}

uint32_t KX_string_find_last_not_of(const KX_string& value, const KX_string& set,
                                    uint32_t start) {
    if (set.is_null()) return kNotFound;
    return last_in_set(value, set_of(set), start, false);
}

uint32_t KX_string_find_last_not_of_cstr(const KX_string& value, const char* set,
                                         uint32_t start) {
    return last_in_set(value, cstr_view(set), start, false);
}

uint32_t KX_string_find_last_whitespace_from_end(const KX_string& value) {
    // Despite its name, this finds where the trailing run of blanks and tabs begins: the last
    // byte that is neither.
    if (value.is_null()) return kNotFound;
    return to_index(value.view().find_last_not_of(" \t"));
}

int KX_string_freq(const KX_string& value, char ch) {
    if (value.is_null()) return -1;
    const std::string_view text = value.view();
    return static_cast<int>(std::count(text.begin(), text.end(), ch));
}

int KX_string_freq_cstr(const KX_string& value, const char* cstr) {
    const std::string_view needle = cstr_view(cstr);
    if (KX_string_is_empty(value) || needle.empty()) return 0;
    const std::string_view text = value.view();
    int count = 0;
    for (size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// Path names as text.
#include "base/kx_file_path.h"

#include <string_view>

namespace {

constexpr char kSeparator = '/';

// Stores text into *out when out is given; false when memory runs out.
bool store_text(KX_string* out, std::string_view text) {
    // A null output means the caller does not want this part, and that counts as success, so the
    // split functions below can leave out any output.
    if (out == nullptr) return true;
    KX_string value = KX_string::from(text);
    // An empty result is only an error when the text was not empty: empty text rightly gives an
    // empty string, while non-empty text coming back empty is taken as an allocation failure.
    if (!text.empty() && value.empty()) return false;
    *out = std::move(value);
    return true;
}

uint32_t position(std::string_view::size_type at) {
    // Turns the string_view "not found" value into the library's own invalid index, so callers
    // compare against one constant.
    return at == std::string_view::npos ? KX_STRING_INVALID_INDEX : static_cast<uint32_t>(at);
}

}  // namespace

bool KX_fn_is_path_separator(char ch) { return ch == kSeparator; }

bool KX_fn_ends_with_path_separator(const KX_string& path) {
    return !path.empty() && path.view().back() == kSeparator;
}

bool KX_fn_add_path_separator(KX_string* path) {
    if (path == nullptr || path->is_null()) return false;
    if (KX_fn_ends_with_path_separator(*path)) return true;
    // Example: "/usr" becomes "/usr/". An empty path does not end with a separator, so it becomes
    // "/".
    return KX_string_append_char(path, kSeparator, 1);
}

bool KX_fn_strip_path_separator(KX_string* path) {
    if (path == nullptr || path->is_null()) return false;
    const std::string_view text = path->view();
    // "" and "/" have nothing that can be removed, because the first byte is always kept.
    if (text.size() <= 1) return true;
    size_t keep = text.size();
    while (keep > 1 && text[keep - 1] == kSeparator) --keep;
    // The string is reassigned only when at least one separator was dropped, so an unchanged path
    // keeps its value.
    if (keep == text.size()) return true;
    return store_text(path, text.substr(0, keep));
}

uint32_t KX_fn_find_path_separator(const KX_string& path, uint32_t start) {
    // A start at or past the end gives "not found" before any search.
    if (start >= path.size()) return KX_STRING_INVALID_INDEX;
    return position(path.view().find(kSeparator, start));
}

uint32_t KX_fn_rfind_path_separator(const KX_string& path, uint32_t start) {
    // For the reverse search, start is the last position examined. For "/a/b", start 2 finds 2 and
    // start 1 finds 0.
    if (start >= path.size()) return KX_STRING_INVALID_INDEX;
    return position(path.view().rfind(kSeparator, start));
}

bool KX_fn_parent_path_get(const KX_string& path, KX_string* parent) {
    if (parent == nullptr) return false;
    std::string_view text = path.view();
    while (text.size() > 1 && text.back() == kSeparator) text.remove_suffix(1);
    const size_t last = text.rfind(kSeparator);
    if (text.size() <= 1 || last == std::string_view::npos) {
        *parent = KX_string();
        return false;
    }
    // Keeping last + 1 bytes keeps the separator. "/a/b" has last 2 and gives "/a/". "/a" has last
    // 0 and gives "/".
    return store_text(parent, text.substr(0, last + 1));
}

bool KX_fn_path_is_wild(const KX_string& path) {
    const std::string_view text = path.view();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // The byte after a backslash is skipped without being checked. So "a\*" is not wild,
            // while "a\\*" is: the first backslash escapes the second, and the '*' stays live.
            if (++i == text.size()) return false;  // a trailing backslash escapes nothing
        } else if (text[i] == '*' || text[i] == '?') {
            return true;
        }
    }
    return false;
}

bool KX_file_is_relative_path(const char* path) {
    return path == nullptr || path[0] != kSeparator;
}

KX_string KX_fn_get_path_separators() { return KX_string::from("/"); }

char KX_fn_get_path_separator() { return kSeparator; }

KX_string KX_fn_get_volume_separator() { return KX_EMPTY_STRING; }

int KX_fn_get_format() { return KX_FN_FORMAT_POSIX; }

bool KX_fn_split_volume(const KX_string& path, KX_string* /*volume*/, KX_string* rest) {
    if (path.is_null()) return false;
    if (rest != nullptr) *rest = KX_string_make_copy(path);
    return true;
}

bool KX_fn_split_path(const KX_string& path, KX_string* volume, KX_string* directory,
                      KX_string* name, KX_string* extension) {
    return KX_fn_split_path_ex(path, volume, directory, name, extension, nullptr);
}

bool KX_fn_split_path_ex(const KX_string& path, KX_string* volume, KX_string* directory,
                         KX_string* name, KX_string* extension, bool* has_extension) {
    if (path.is_null()) return false;
    const KX_string keep = path;  // the outputs may be the path's own variable
    const std::string_view text = keep.view();
    const size_t npos = std::string_view::npos;
    const size_t slash = text.rfind(kSeparator);
    // Example: "/usr/lib/libc.so.6" has slash 8 and dot 16, which gives directory "/usr/lib", name
    // "libc.so" and extension "6". "/a.b/c" has its dot before the last slash, so it gets no
    // extension.
    size_t dot = text.rfind('.');
    // A dot that starts the path or a name, or sits in a directory name, starts no extension.
    if (dot == 0 || (dot != npos && text[dot - 1] == kSeparator) ||
        (dot != npos && slash != npos && dot < slash)) {
        dot = npos;
    }

    std::string_view directory_part;
    // "/x" has slash 0, so the directory is "/" and not empty. With no slash at all the directory
    // stays empty.
    if (slash == 0) {
        directory_part = text.substr(0, 1);
    } else if (slash != npos) {
        directory_part = text.substr(0, slash);
    }
    // A path ending in '/', such as "a/", gives an empty name.
    const size_t name_start = slash == npos ? 0 : slash + 1;
    const size_t name_end = dot == npos ? text.size() : dot;
    const std::string_view name_part = text.substr(name_start, name_end - name_start);
    // A trailing dot, as in "f.", gives an empty extension while has_extension is still set to
    // true.
    const std::string_view extension_part = dot == npos ? std::string_view() : text.substr(dot + 1);

    if (volume != nullptr) *volume = KX_string();
    if (has_extension != nullptr) *has_extension = dot != npos;
    // Outputs are written in the order directory, name, extension. The && chain stops at the first
    // allocation failure, so the later outputs are left unchanged.
    return store_text(directory, directory_part) && store_text(name, name_part) &&
           store_text(extension, extension_part);
}

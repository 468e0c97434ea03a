/*
 * String helpers for file paths and server URLs. Each reads a KX_string, builds its result in a
 * std::string and writes it back through `store`, which turns a failed assignment into 557. Path
 * joining converts every piece to one separator, removes a single trailing separator and puts
 * exactly one separator between pieces. The URL helpers match a scheme prefix, cut out the host
 * and an optional port, or lower the scheme's case. The containment checks count directory depth
 * to tell whether a relative path climbs above its start. Most allocating steps run under
 * KX_guard_no_memory, so an allocation failure becomes 557.
 */
#include "common/path_util.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "base/kx_no_memory.h"
#include "common/text_util.h"
#include "common/update_codes.h"

using updcom_detail::assign;

namespace {

// Only '/' and '\\' are converted targets. Any other separator returns the text unchanged, so
// mixed separators remain.
std::string converted(std::string_view text, char separator) {
    std::string result(text);
    if (separator == '/') {
        std::replace(result.begin(), result.end(), '\\', '/');
    } else if (separator == '\\') {
        std::replace(result.begin(), result.end(), '/', '\\');
    }
    return result;
}

// Removes at most one separator: "a//" becomes "a/".
void remove_one_trailing(std::string& text, char separator) {
    if (!text.empty() && text.back() == separator) text.pop_back();
}

void ensure_leading(std::string& text, char separator) {
    if (text.empty() || text.front() != separator) text.insert(text.begin(), separator);
}

int store(KX_string* out, std::string_view value) {
    return assign(out, value) ? UPDATE_OK : UPDATE_ERR_NO_MEMORY;
}

}  // namespace

// With `ensure` one separator is prepended when missing; without it, one leading separator is
// removed. An empty text stays empty in both cases.
int PathCheckLeftSep(KX_string* text, char separator, bool ensure) {
    if (text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const std::string_view value = text->view();
    if (value.empty()) return UPDATE_OK;
    const bool has = value.front() == separator;
    if (ensure && !has)
        return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
            return store(text, std::string(1, separator) + std::string(value));
        });
    // Only one separator is taken off: "//a" becomes "/a".
    if (!ensure && has) return store(text, value.substr(1));
    return UPDATE_OK;
}

int PathCheckRightSep(KX_string* text, char separator, bool ensure) {
    if (text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const std::string_view value = text->view();
    if (value.empty()) return UPDATE_OK;
    const bool has = value.back() == separator;
    if (ensure && !has)
        return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY,
                                  [&] { return store(text, std::string(value) + separator); });
    // Likewise only one trailing separator is removed: "a//" becomes "a/".
    if (!ensure && has) return store(text, value.substr(0, value.size() - 1));
    return UPDATE_OK;
}

int UpdcomPathUtilsReplaceToSep(KX_string* text, char separator) {
    if (text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Converts in place: with '/', "a\\b" becomes "a/b".
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY,
                              [&] { return store(text, converted(text->view(), separator)); });
}

int PathRemoveLast(KX_string* text, char separator) {
    if (text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    std::string_view value = text->view();
    // An empty text and a lone separator are kept as they are.
    if (value.empty() || (value.size() == 1 && value[0] == separator)) return UPDATE_OK;
    if (value.back() == separator) value.remove_suffix(1);
    const size_t last = value.rfind(separator);
    // One trailing separator is ignored before the cut, so "a/b/" gives "a", "/a" gives an empty
    // text, and a text with no separator becomes empty.
    return store(text, last == std::string_view::npos ? std::string_view() : value.substr(0, last));
}

int PathGetLast(KX_string* out, const KX_string& path, char separator) {
    if (out == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    std::string_view value = path.view();
    if (!value.empty() && value.back() == separator) value.remove_suffix(1);
    const size_t last = value.rfind(separator);
    // One trailing separator is ignored, so "a/b/" gives "b". A text without separators is
    // returned whole.
    return store(out, last == std::string_view::npos ? value : value.substr(last + 1));
}

int UpdcomUtilsPathGetLast(KX_string* text, char separator) {
    if (text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        // The text is converted to `separator` first, so both kinds of slash count when it is '/'
        // or '\\'. A trailing separator is not dropped, so "a/b/" gives an empty text.
        const std::string value = converted(text->view(), separator);
        const size_t last = value.rfind(separator);
        return store(text, last == std::string::npos ? std::string_view(value)
                                                     : std::string_view(value).substr(last + 1));
    });
}

int PathRemoveExt(KX_string* text) {
    if (text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // The last dot anywhere in the text counts, so "dir.d/file" becomes "dir" and ".profile"
    // becomes empty.
    const size_t dot = text->view().rfind('.');
    if (dot == std::string_view::npos) return UPDATE_OK;
    return store(text, text->view().substr(0, dot));
}

bool PathCheckExt(const KX_string& text, const char* suffix) {
    if (suffix == nullptr || text.empty()) return false;
    const std::string_view ending(suffix);
    // Compares case-sensitively. An empty suffix never matches.
    return !ending.empty() && text.view().ends_with(ending);
}

int UpdcomUtilsCreatePath(KX_string* text, const KX_string& name) {
    if (text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    if (name.empty()) return UPDATE_OK;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        // An empty base takes the converted name as it is, with any trailing '/' kept.
        if (text->empty()) return store(text, converted(name.view(), '/'));
        std::string joined = converted(text->view(), '/');
        remove_one_trailing(joined, '/');
        std::string piece = converted(name.view(), '/');
        ensure_leading(piece, '/');
        joined += piece;
        // Example: text "a\\b/" and name "c/" give "a/b" and "/c/", joined as "a/b/c/" and then
        // trimmed to "a/b/c".
        remove_one_trailing(joined, '/');
        return store(text, joined);
    });
}

int UpdcomUtilsCreatePathCstr(KX_string* text, const char* name) {
    if (text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    if (name == nullptr || *name == '\0') return UPDATE_OK;
    const KX_string value = KX_string::from(name);
    // An empty result from a non-empty name is taken to mean the copy could not be allocated.
    if (value.empty()) return UPDATE_ERR_NO_MEMORY;
    return UpdcomUtilsCreatePath(text, value);
}

// Joins the non-empty pieces with one separator each, in the order base, part1, part2, part3.
// Part1 and part2 are skipped when they are ".", "./" or ".\\" and a piece is already in place.
// The tail is appended as it is, without conversion or separator. Example: base "/srv/", part1
// "./", part2 "pkg", tail ".zip" give "/srv/pkg.zip". When every piece is empty, *out is not
// written.
int PathMerge(KX_string* out, const KX_string& base, const KX_string& part1, const KX_string& part2,
              const KX_string& part3, const KX_string& tail, char separator) {
    if (out == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        std::string path;
        bool placed = false;
        if (!base.empty()) {
            path = converted(base.view(), separator);
            remove_one_trailing(path, separator);
            placed = true;
        }
        // The first placed piece is not given a leading separator, so a relative first piece stays
        // relative.
        auto place = [&](std::string_view piece) {
            std::string text = converted(piece, separator);
            if (placed) {
                ensure_leading(text, separator);
            } else {
                path.clear();
            }
            path += text;
            remove_one_trailing(path, separator);
            placed = true;
        };
        auto is_current_dir = [](std::string_view piece) {
            return piece == ".\\" || piece == "./" || piece == ".";
        };
        for (const KX_string* part : {&part1, &part2}) {
            // A current-directory piece placed first is kept: "./" alone becomes ".".
            if (part->empty() || (placed && is_current_dir(part->view()))) continue;
            place(part->view());
        }
        if (!part3.empty()) place(part3.view());
        if (!tail.empty()) {
            if (!placed) path.clear();
            path += tail.view();
            placed = true;
        }
        return placed ? store(out, path) : UPDATE_OK;
    });
}

int PathMergeSmart(KX_string* out, const KX_string& base, const KX_string& part1,
                   const KX_string& part2, const KX_string& part3, const KX_string& tail) {
    return PathMerge(out, base, part1, part2, part3, tail, '/');
}

// ---------------------------------------------------------------------------------------------
// Servers in URLs.

namespace {

struct Scheme {
    std::string_view text;
};
constexpr std::array<Scheme, 3> kSchemes{{{"https://"}, {"http://"}, {"ftp://"}}};

// `prefix` must already be lower case; only the characters of `text` are lowered.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// A port text that is a number from 0 to 65535, in the base library's number syntax.
bool parse_port(std::string_view text, int* port) {
    int64_t value = 0;
    if (!KX_string_to_int64(KX_string::from(text), &value)) return false;
    // Values outside 0 to 65535 are rejected, and the caller then keeps the port text in the host.
    if (value < 0 || value > 65535) return false;
    *port = static_cast<int>(value);
    return true;
}

}  // namespace

// Scheme prefixes are matched case-sensitively here. *has_scheme is written only when no scheme
// matches, so a caller must set it beforehand to learn that one did.
int PathExtractServerSmart(KX_string* url, bool* has_scheme, int* port) {
    if (url == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    if (url->empty()) return UPDATE_OK;
    for (const Scheme& scheme : kSchemes) {
        if (url->view().starts_with(scheme.text)) {
            return PathExtractServer(url, static_cast<unsigned>(scheme.text.size()), port);
        }
    }
    if (has_scheme != nullptr) *has_scheme = false;
    return UPDATE_OK;
}

int PathExtractServer(KX_string* url, unsigned skip, int* port) {
    if (url == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    std::string_view host = url->view();
    host.remove_prefix(std::min<size_t>(skip, host.size()));
    const size_t slash = host.find('/');
    // A slash right at the start cuts nothing, so the whole rest of the text is taken.
    if (slash != std::string_view::npos && slash != 0) host = host.substr(0, slash);

    std::string_view port_text;
    size_t port_cut = std::string_view::npos;  // where the text ends when the port is taken off
    const size_t closing = host.starts_with('[') ? host.find(']') : std::string_view::npos;
    if (closing != std::string_view::npos) {
        // A bracket with no ':' right after it drops the closing bracket and anything after it:
        // "[::1]" gives "::1".
        if (closing + 1 >= host.size() || host[closing + 1] != ':') {
            host = host.substr(0, closing);
        } else {
            port_text = host.substr(closing + 2);
            port_cut = closing;
        }
        host.remove_prefix(1);
        // Dropping '[' shifts every index by one, so the cut point moves with it.
        if (port_cut != std::string_view::npos) --port_cut;
    } else {
        // The last colon is taken as the port separator.
        const size_t colon = host.rfind(':');
        if (colon != std::string_view::npos) {
            port_text = host.substr(colon + 1);
            port_cut = colon;
        }
    }
    int value = 0;
    if (!port_text.empty() && parse_port(port_text, &value)) {
        host = host.substr(0, port_cut);
        if (port != nullptr) *port = value;
    }
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] { return store(url, std::string(host)); });
}

int PathMakeServerLowerSmart(KX_string* url) {
    if (url == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const std::string_view value = url->view();
    for (const Scheme& scheme : kSchemes) {
        if (!starts_with_nocase(value, scheme.text)) continue;
        // A prefix that is already lower case needs no rewrite.
        if (value.starts_with(scheme.text)) return UPDATE_OK;
        return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
            return store(url,
                         std::string(scheme.text) + std::string(value.substr(scheme.text.size())));
        });
    }
    return UPDATE_OK;
}

int ServerRemoveLast(KX_string* text, char ch) {
    if (text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const size_t at = text->view().rfind(ch);
    // No occurrence, or one only at the start, leaves the text as it is. Otherwise "a.b.c" with
    // '.' becomes "a.b".
    if (at == std::string_view::npos || at == 0) return UPDATE_OK;
    return store(text, text->view().substr(0, at));
}

int AddressTypeCheck(const KX_string& text, bool* is_ipv6) {
    if (is_ipv6 == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const std::string_view value = text.view();
    const auto only = [&](auto accepts) {
        return std::all_of(value.begin(), value.end(),
                           [&](char ch) { return accepts(static_cast<unsigned char>(ch)); });
    };
    // This test runs first, so a text made only of digits, such as "123", or an empty text, is
    // reported as IPv6.
    if (only([](unsigned char ch) { return std::isxdigit(ch) != 0 || ch == ':'; })) {
        *is_ipv6 = true;
        return UPDATE_OK;
    }
    if (only([](unsigned char ch) { return std::isdigit(ch) != 0 || ch == '.'; })) {
        *is_ipv6 = false;
        return UPDATE_OK;
    }
    // A text that passes neither character test, such as a host name with letters beyond a to f,
    // is rejected.
    return UPDATE_ERR_INVALID_ARGUMENT;
}

// ---------------------------------------------------------------------------------------------
// Containment.

bool UpdcomPathStaysInside(const KX_string& relative) {
    // Tracks depth below the start: "a/../b" goes 1, 0, 1 and stays inside, while "../a" or
    // "a/../../b" drops below zero and does not. Empty and "." components do not change the depth.
    // A leading '/' or '\\' is rejected outright.
    const std::string_view path = relative.view();
    if (path.empty()) return true;
    if (path.front() == '/' || path.front() == '\\') return false;
    int depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component == "..") {
            if (--depth < 0) return false;
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

bool UpdcomServerPathStaysInside(const KX_string& path) {
    const std::string_view view = path.view();
    // Leading separators are stripped before the test, so "///a" is inside and "/../x" is not.
    const size_t start = view.find_first_not_of("/\\");
    return UpdcomPathStaysInside(
        KX_string::from(start == std::string_view::npos ? std::string_view() : view.substr(start)));
}

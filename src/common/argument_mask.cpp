/*
 * Masks secrets in argument text before it is shown or logged. A command line is split into
 * blank-separated arguments, and each argument's surrounding quotes are set aside. What remains is
 * masked by option name or as a URL list. An option of the form -name=value whose name, stripped
 * of dashes and blanks, is a password spelling gets its value replaced by kMasked. Every other
 * value, and any text without a leading dash and "=", goes item by item through the shared
 * URL-credential masker. Both public functions run under the no-memory guard with an empty
 * KX_string as its fallback value.
 */
#include "common/argument_mask.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/kx_no_memory.h"
#include "common/text_util.h"

namespace {

constexpr std::string_view kMasked = "****";

// Every spelling of an option whose value is a password.
constexpr const char* kPasswordOptions[] = {"password", "share-userpass", "proxy-password",
                                            "proxy-userpass"};

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

bool is_password_option(std::string_view name) {
    for (const char* option : kPasswordOptions) {
        // The length check comes first because strncasecmp compares only name.size() characters,
        // so without it a prefix such as "pass" would match "password".
        if (name.size() == std::strlen(option) &&
            strncasecmp(name.data(), option, name.size()) == 0) {
            return true;
        }
    }
    return false;
}

// Server lists hold URLs separated by ","; each may carry credentials.
std::string mask_url_list(std::string_view list) {
    std::string masked;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        // On the last item comma is npos, so comma - start is huge and substr clamps it to the
        // rest of the text; "a,,b" yields three items, the middle one empty, and the commas are
        // kept.
        const std::string_view item = list.substr(start, comma - start);
        masked += UpdcomUtilsMaskUrlCredentials(KX_string::from(item)).view();
        if (comma == std::string_view::npos) break;
        masked += ',';
        start = comma + 1;
    }
    return masked;
}

std::string mask_argument(std::string_view text) {
    const size_t equals = text.find('=');
    // Needs at least three characters, a leading dash and an "=": "-x=" qualifies, while "--" or
    // "value=1" is masked as a URL list as a whole.
    if (text.size() > 2 && text[0] == '-' && equals != std::string_view::npos) {
        std::string_view name = text.substr(0, equals);
        while (!name.empty() && name.front() == '-') name.remove_prefix(1);
        // The kept prefix holds the dashes, the name and the "=" as written, so "--Password=abc"
        // becomes "--Password=****".
        std::string masked(text.substr(0, equals + 1));
        if (is_password_option(UpdcomUtilsTrimBlanks(name))) {
            masked += kMasked;
        } else {
            masked += mask_url_list(text.substr(equals + 1));
        }
        return masked;
    }
    return mask_url_list(text);
}

// Quotes around an argument (either may be missing in a line cut short) stay where they are.
std::string mask_quoted_argument(std::string_view argument) {
    const bool opening = argument.starts_with('"');
    if (opening) argument.remove_prefix(1);
    const bool closing = argument.ends_with('"');
    if (closing) argument.remove_suffix(1);
    std::string masked = opening ? "\"" : "";
    masked += mask_argument(argument);
    if (closing) masked += '"';
    return masked;
}

}  // namespace

KX_string UpdcomUtilsMaskArgument(std::string_view argument) {
    return KX_guard_no_memory(KX_string(),
                              [&] { return KX_string::from(mask_argument(argument)); });
}

KX_string UpdcomUtilsMaskCommandLine(std::string_view line) {
    return KX_guard_no_memory(KX_string(), [&] {
        std::string masked;
        size_t pos = 0;
        while (pos < line.size()) {
            if (is_blank(line[pos])) {
                masked += line[pos++];
                continue;
            }
            // A quote left open (a line cut short) runs to the end of the line.
            const size_t end = std::min(UpdcomUtilsArgumentEnd(line, pos), line.size());
            masked += mask_quoted_argument(line.substr(pos, end - pos));
            pos = end;
        }
        return KX_string::from(masked);
    });
}

// Program arguments as they may appear in the log: passwords masked.
#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

#include "common/text_util.h"
#include "tool/skarpel_options.h"

namespace {

constexpr const char* kMasked = "****";

// Every spelling of an option whose value is a password.
constexpr const char* kPasswordOptions[] = {"password", "share-userpass", "proxy-password",
                                            "proxy-userpass"};

std::string_view trim_blanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool is_password_option(std::string_view name) {
    for (const char* option : kPasswordOptions) {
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
        const std::string_view item = list.substr(start, comma - start);
        masked += UpdcomUtilsMaskUrlCredentials(KX_string::from(item)).view();
        if (comma == std::string_view::npos) break;
        masked += ',';
        start = comma + 1;
    }
    return masked;
}

}  // namespace

KX_string SkarpelMaskArgument(const char* argument) {
    const std::string_view text = argument != nullptr ? argument : "";
    const size_t equals = text.find('=');
    if (text.size() > 2 && text[0] == '-' && equals != std::string_view::npos) {
        std::string_view name = text.substr(0, equals);
        while (!name.empty() && name.front() == '-') name.remove_prefix(1);
        name = trim_blanks(name);
        std::string masked(text.substr(0, equals + 1));
        masked += is_password_option(name) ? std::string(kMasked)
                                           : mask_url_list(text.substr(equals + 1));
        return KX_string::from(masked);
    }
    return KX_string::from(mask_url_list(text));
}

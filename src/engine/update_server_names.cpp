/*
 * Parses server list texts and network server names for server selection. UpdateServerSplitList
 * cuts a comma list into trimmed items. UpdateServerParseName finds the scheme, skips any
 * credentials, passes the rest of the authority to PathExtractServer for host and port, and
 * records where the host stands in the name. UpdateServerBaseForAddress later uses that recorded
 * span to put a resolved address into the name, so scheme, credentials, port and path stay as
 * written.
 */
#include "engine/update_server_names.h"

#include <array>
#include <string>
#include <string_view>

#include "common/path_util.h"
#include "common/text_util.h"

namespace {

// Matched by prefix and case-sensitively, which is why names must have their scheme lowered before
// parsing.
constexpr std::array<std::string_view, 3> kNetworkSchemes = {"https://", "http://", "ftp://"};
constexpr std::string_view kBlanks = " \t";

std::string_view trim_blanks(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    // A blank-only text gives an empty view, which the list splitter then skips.
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Length of the name's scheme and "://", or 0 for a name that is no network name.
size_t scheme_length(std::string_view name) {
    for (std::string_view scheme : kNetworkSchemes) {
        if (name.starts_with(scheme)) return scheme.size();
    }
    return 0;
}

}  // namespace

std::vector<KX_string> UpdateServerSplitList(const KX_string& list) {
    std::vector<KX_string> items;
    KX_string rest;
    for (KX_string token = Tokenizer(list, ",", &rest); !token.empty();
         token = Tokenizer(KX_EMPTY_STRING, ",", &rest)) {
        const std::string_view item = trim_blanks(token.view());
        if (!item.empty()) items.push_back(KX_string::from(item));
    }
    return items;
}

UpdateServerNameParts UpdateServerParseName(const KX_string& name) {
    UpdateServerNameParts parts;
    const std::string_view text = name.view();
    const size_t authority_start = scheme_length(text);
    // A local directory returns the defaults: network false, empty host and Host text, span 0 and
    // 0.
    if (authority_start == 0) return parts;
    parts.network = true;

    // The authority runs to the first "/" after the scheme; credentials end at its last "@".
    size_t authority_end = text.find('/', authority_start);
    if (authority_end == std::string_view::npos) authority_end = text.size();
    const std::string_view authority =
        text.substr(authority_start, authority_end - authority_start);
    const size_t at = authority.rfind('@');
    const size_t host_start = authority_start + (at == std::string_view::npos ? 0 : at + 1);
    const std::string_view host_and_port = text.substr(host_start, authority_end - host_start);

    KX_string host = KX_string::from(host_and_port);
    int port = 0;
    PathExtractServer(&host, 0, &port);
    // The span as written: a bracketed literal with both brackets, else the host itself.
    const bool bracketed = host_and_port.starts_with('[') &&
                           host_and_port.size() > host.size() + 1 &&
                           host_and_port[host.size() + 1] == ']';
    parts.hostStart = static_cast<uint32_t>(host_start);
    parts.hostLength = host.size() + (bracketed ? 2u : 0u);
    if (!bracketed && host_and_port.starts_with('[')) ++parts.hostStart;

    // The zone suffix is removed only from the resolvable host and the Host text; hostLength was
    // taken before, so the span still covers it.
    ServerRemoveLast(&host, '%');
    parts.host = host;
    std::string host_text(host.view());
    // Example: host "::1" with port 8080 gives "[::1]:8080"; a port of 0 adds nothing.
    if (host_text.find(':') != std::string::npos) host_text = "[" + host_text + "]";
    if (port > 0) host_text += ":" + std::to_string(port);
    parts.hostText = KX_string::from(host_text);
    return parts;
}

KX_string UpdateServerBaseForAddress(const KX_string& name, const UpdateServerNameParts& parts,
                                     const KX_string& address, bool ipv6) {
    std::string base(name.view());
    const std::string written =
        ipv6 ? "[" + std::string(address.view()) + "]" : std::string(address.view());
    // The span must come from parsing this same name; only those characters change, so the result
    // is the name's length minus hostLength plus the written address.
    base.replace(parts.hostStart, parts.hostLength, written);
    return KX_string::from(base);
}

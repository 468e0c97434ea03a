// Texts of server selection: splitting a server list, the host part of a server name, the Host
// header text, and a server base with a resolved address in place of the host.
//
// A server name is one item of a server list: a URL prefix that begins with "http://", "https://"
// or "ftp://" (a network name), or an absolute local directory. Only network names have a host.
#pragma once

#include <cstdint>
#include <vector>

#include "base/kx_string.h"

// Splits a list text at "," and returns its items in text order, each without blanks and tabs at
// its ends; empty and blank-only items are skipped.
std::vector<KX_string> UpdateServerSplitList(const KX_string& list);

// The host part of a network name, and where it stands in the name.
struct UpdateServerNameParts {
    bool network = false;  // the name begins with "http://", "https://" or "ftp://"
    // The host to resolve: no credentials, brackets, port or "%" zone suffix.
    KX_string host;
    // The Host header text: the host (in square brackets when it holds ":"), followed by ":" and
    // the port when the name gives a port above 0. Empty for a local directory.
    KX_string hostText;
    // The span of the name that names the host, brackets and zone suffix included; an address
    // replaces exactly this span, so credentials, port and path are never touched.
    uint32_t hostStart = 0;
    uint32_t hostLength = 0;
};

// Takes a name apart. The scheme must already be in lower case (PathMakeServerLowerSmart).
// Credentials ("user:password@") before the host are no part of the host or the Host text.
UpdateServerNameParts UpdateServerParseName(const KX_string& name);

// The name with its host span replaced by `address`, which is put in square brackets when it is
// an IPv6 address: "http://host:8080/base" with 2001:db8::1 gives
// "http://[2001:db8::1]:8080/base", with 192.0.2.7 "http://192.0.2.7:8080/base".
KX_string UpdateServerBaseForAddress(const KX_string& name, const UpdateServerNameParts& parts,
                                     const KX_string& address, bool ipv6);

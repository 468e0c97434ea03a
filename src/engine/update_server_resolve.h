// Name resolution for server selection: the numeric addresses of a host in one address family.
#pragma once

#include <vector>

#include "base/kx_string.h"

// Resolves `host` for `family` (AF_INET or AF_INET6) and appends the numeric address texts (IPv6
// without brackets or zone) to *addresses in the resolver's order. 0 when at least one address was
// found; otherwise non-zero, with the reason in *reason.
using UpdateServerResolver = int (*)(const KX_string& host, int family,
                                     std::vector<KX_string>* addresses, KX_string* reason);

// The system's resolver (getaddrinfo: the hosts file, then DNS). Only addresses of the family
// asked for are returned: an IPv4 address is never handed out as an IPv4-mapped IPv6 address.
int UpdateServerResolveSystem(const KX_string& host, int family, std::vector<KX_string>* addresses,
                              KX_string* reason);

/*
 * Resolves one host for one address family with getaddrinfo and turns each result into numeric
 * text with inet_ntop. A unique_ptr with a freeaddrinfo deleter owns the result list, so the list
 * is freed on every return path.
 */
#include "engine/update_server_resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

struct AddrinfoRelease {
    void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};
using AddrinfoList = std::unique_ptr<addrinfo, AddrinfoRelease>;

// The numeric text of one resolved address; empty for a family other than IPv4 and IPv6.
KX_string numeric_text(const addrinfo& entry) {
    // INET6_ADDRSTRLEN fits the longest IPv6 text, and so every IPv4 text too.
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (entry.ai_family == AF_INET) {
        raw = &reinterpret_cast<const sockaddr_in*>(entry.ai_addr)->sin_addr;
    } else if (entry.ai_family == AF_INET6) {
        raw = &reinterpret_cast<const sockaddr_in6*>(entry.ai_addr)->sin6_addr;
    }
    // A failed conversion yields an empty text, which the caller drops without failing the lookup.
    if (raw == nullptr || inet_ntop(entry.ai_family, raw, text, sizeof text) == nullptr) return {};
    return KX_string::from(text);
}

}  // namespace

int UpdateServerResolveSystem(const KX_string& host, int family, std::vector<KX_string>* addresses,
                              KX_string* reason) {
    addrinfo hints{};
    hints.ai_family = family;
    // One entry per address instead of one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    // Wrapped before the status check; when found stays null, unique_ptr calls no deleter.
    const AddrinfoList list(found);
    if (status != 0) {
        *reason =
            KX_string::from(status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status));
        return status;
    }
    const size_t before = addresses->size();
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != family || entry->ai_addr == nullptr) continue;
        KX_string text = numeric_text(*entry);
        if (!text.empty()) addresses->push_back(std::move(text));
    }
    // Compared with the size before this call, because *addresses may already hold earlier
    // entries; a success that yields only unusable entries is reported as EAI_NONAME.
    if (addresses->size() == before) {
        *reason = KX_string::from(gai_strerror(EAI_NONAME));
        return EAI_NONAME;
    }
    return 0;
}

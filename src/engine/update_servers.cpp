/*
 * Implements server selection as a loop: ChooseNextServer asks PickCandidate again until the
 * server callback accepts a candidate or nothing is left. PickCandidate first applies the peak
 * limits, then draws from the ordinary list and turns to the peak-handling list when that yields
 * nothing. CandidateFromList keeps state across calls: the names not yet taken, the addresses
 * resolved for the last name, and per-family counts of addresses handed out, which ApplyPeakLimits
 * compares with the configured limits. IPv6 addresses are looked up and handed out before IPv4
 * when the session's protocol is IPv6.
 */
#include "engine/update_servers.h"

#include <sys/socket.h>

#include <utility>

#include "common/path_util.h"
#include "common/update_codes.h"

namespace {

// Removes and returns the entry of `list` that `order` names: the first, the last or a random one.
// Any other order, or an empty list, takes nothing and returns an empty value.
template <typename Entry>
Entry take_by_order(std::vector<Entry>* list, int order, std::mt19937* random) {
    // An empty Entry is what callers read as nothing left.
    if (list->empty()) return Entry{};
    size_t index = 0;
    switch (order) {
        case UPDATE_SERVER_ORDER_FIRST:
            index = 0;
            break;
        case UPDATE_SERVER_ORDER_LAST:
            index = list->size() - 1;
            break;
        case UPDATE_SERVER_ORDER_RANDOM:
            // Both bounds are inclusive: a list of 3 draws index 0, 1 or 2.
            index = std::uniform_int_distribution<size_t>(0, list->size() - 1)(*random);
            break;
        default:
            return Entry{};
    }
    Entry taken = std::move((*list)[index]);
    // erase shifts the rest, so FIRST and LAST keep returning the ends of what remains.
    list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
    return taken;
}

bool is_set(const char* text) {
    return text != nullptr && *text != '\0';
}

}  // namespace

int UpdateCheckServer() {
    return UPDATE_OK;
}

UpdateServerSelection::UpdateServerSelection() : random_(std::random_device{}()) {}

void UpdateServerSelection::Init(const UpdateData* settings, const UpdateLogSink& log,
                                 UpdateServerCallback server_callback, int internet_protocol,
                                 UpdateServerResolver resolver) {
    settings_ = settings;
    log_ = log;
    serverCallback_ = server_callback;
    internetProtocol_ = internet_protocol;
    // A null resolver falls back to the system one, so resolver_ is never null when a name is
    // resolved.
    resolver_ = resolver != nullptr ? resolver : UpdateServerResolveSystem;
}

void UpdateServerSelection::Clear() {
    names_.clear();
    ipv4Addresses_.clear();
    ipv6Addresses_.clear();
    ipv4Count_ = 0;
    ipv6Count_ = 0;
    // current_ is not touched, so Current() stays valid after Clear().
    peakMode_ = false;
}

int UpdateServerSelection::ChooseNextServer(KX_string* list, KX_string* peak_list, int order) {
    if (settings_ == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] {
        KX_string no_list;
        KX_string no_peak_list;
        // Null texts are replaced by local empty texts, so the helpers can always dereference both
        // pointers.
        KX_string* servers = list != nullptr ? list : &no_list;
        KX_string* peak_servers = peak_list != nullptr ? peak_list : &no_peak_list;

        UpdateServerChoice candidate;
        for (;;) {
            const int picked = PickCandidate(servers, peak_servers, order, &candidate);
            if (picked != UPDATE_OK) return picked;
            // Without a callback the first candidate is taken; an empty candidate also leaves the
            // loop and is reported as 537 below.
            if (candidate.empty() || serverCallback_ == nullptr) break;
            bool skip = false;
            if (AskServerCallback(candidate, &skip) != 0) {
                log_.log(UPDATE_LOG_ERROR, UPDATE_ERR_CANCELLED, 31);
                return UPDATE_ERR_CANCELLED;
            }
            // A skipped candidate has already been removed from its list, so the next pass offers
            // a different one.
            if (!skip) break;
        }
        if (candidate.empty()) {
            log_.log(UPDATE_LOG_ERROR, UPDATE_ERR_NO_SERVER, 42);
            return UPDATE_ERR_NO_SERVER;
        }
        current_ = std::move(candidate);
        return UPDATE_OK;
    });
}

int UpdateServerSelection::AskServerCallback(const UpdateServerChoice& candidate,
                                             bool* skip) const {
    uint8_t skip_byte = 0;
    // A non-zero answer cancels whatever the skip byte says, since the caller checks the answer
    // first.
    const int answer = serverCallback_(candidate.addressBase.c_str(), &skip_byte);
    *skip = skip_byte != 0;
    return answer;
}

int UpdateServerSelection::PickCandidate(KX_string* list, KX_string* peak_list, int order,
                                         UpdateServerChoice* candidate) {
    ApplyPeakLimits(*peak_list);
    // A fresh list starts outside peak mode.
    if (!list->empty()) peakMode_ = false;
    const int result = CandidateFromList(list, order, candidate);
    // The peak-handling list is tried only when the ordinary list gave no error and no candidate.
    if (result != UPDATE_OK || !candidate->empty() || peak_list->empty()) return result;
    // peakMode_ stays set until a non-empty ordinary list text arrives or Clear() runs.
    peakMode_ = true;
    return CandidateFromList(peak_list, order, candidate);
}

void UpdateServerSelection::ApplyPeakLimits(const KX_string& peak_list) {
    if (peak_list.empty()) return;
    const int ipv6_limit = settings_->ipv6PeakServerLimit;
    // A limit of 0 disables it. Example with limit 2: once two IPv6 addresses were taken, the rest
    // are dropped and the count becomes -1, which also stops ResolveName from asking for IPv6
    // again.
    if (ipv6_limit != 0 && ipv6_limit == ipv6Count_) {
        ipv6Addresses_.clear();
        ipv6Count_ = -1;
    }
    const int ipv4_limit = settings_->ipv4PeakServerLimit;
    // Reaching the IPv4 limit drops every name and address left, so the next candidate must come
    // from a list text, and both counts start again from 0.
    if (ipv4_limit != 0 && ipv4_limit == ipv4Count_) {
        names_.clear();
        ipv4Addresses_.clear();
        ipv4Count_ = 0;
        ipv6Count_ = 0;
    }
}

int UpdateServerSelection::CandidateFromList(KX_string* list, int order,
                                             UpdateServerChoice* candidate) {
    *candidate = UpdateServerChoice{};
    // The text is split only when no names are pending, so a text given while names remain is kept
    // for a later call.
    if (!list->empty() && names_.empty()) {
        names_ = UpdateServerSplitList(*list);
        *list = KX_string();
        // A list of only blanks and commas is consumed and yields no candidate.
        if (names_.empty()) return UPDATE_OK;
    }
    for (;;) {
        // Addresses of the last resolved name come before the next name.
        if (!ipv6Addresses_.empty() || !ipv4Addresses_.empty()) {
            TakeAddress(order, candidate);
            return UPDATE_OK;
        }
        KX_string name = take_by_order(&names_, order, &random_);
        if (name.empty()) return UPDATE_OK;
        // A failure to lower the scheme ends the choice with that code.
        const int lowered = PathMakeServerLowerSmart(&name);
        if (lowered != UPDATE_OK) return lowered;
        const UpdateServerNameParts parts = UpdateServerParseName(name);
        if (settings_->dnsResolve && parts.network && settings_->resolveServerAddresses) {
            const int resolved = ResolveName(name, parts);
            // 502 was already logged by ResolveName, and the loop moves on to the next name; any
            // other code ends the choice.
            if (resolved != UPDATE_OK && resolved != UPDATE_ERR_RESOLVE_SERVER) return resolved;
            continue;  // take one of its addresses, or the next name
        }
        // Taken by name: resolution is off, or a local directory (which counts as an IPv4
        // address taken, so that the peak limit applies to directories too).
        if (settings_->dnsResolve) ++ipv4Count_;
        *candidate = UpdateServerChoice{name, KX_string(), parts.hostText, name};
        return UPDATE_OK;
    }
}

int UpdateServerSelection::ResolveName(const KX_string& name, const UpdateServerNameParts& parts) {
    const auto add_addresses = [&](const std::vector<KX_string>& found, bool ipv6) {
        std::vector<UpdateServerChoice>& addresses = ipv6 ? ipv6Addresses_ : ipv4Addresses_;
        for (const KX_string& address : found) {
            addresses.push_back(
                UpdateServerChoice{name, address, parts.hostText,
                                   UpdateServerBaseForAddress(name, parts, address, ipv6)});
        }
    };

    // -1 means the IPv6 peak limit has switched IPv6 off.
    if (internetProtocol_ == UPDATE_PROTOCOL_IPV6 && ipv6Count_ != -1) {
        std::vector<KX_string> found;
        KX_string reason;
        // A name without IPv6 addresses simply has none to offer; IPv4 decides below.
        if (resolver_(parts.host, AF_INET6, &found, &reason) == 0) add_addresses(found, true);
    }

    std::vector<KX_string> found;
    KX_string reason;
    if (resolver_(parts.host, AF_INET, &found, &reason) == 0 && !found.empty()) {
        add_addresses(found, false);
        // A name with several addresses stands for a whole server farm: its addresses replace the
        // other configured names.
        if (!peakMode_ && ipv4Addresses_.size() > 1) names_.clear();
        return UPDATE_OK;
    }
    const bool proxy = is_set(settings_->proxyHost) || settings_->useSystemProxy;
    if (proxy) {
        // The proxy resolves the name itself.
        ipv4Addresses_.push_back(UpdateServerChoice{name, KX_string(), parts.hostText, name});
        return UPDATE_OK;
    }
    // A name with IPv6 addresses only is usable; it is no failure.
    if (!ipv6Addresses_.empty()) return UPDATE_OK;
    // The reason logged is the one from the IPv4 lookup.
    log_.log(UPDATE_LOG_ERROR, UPDATE_ERR_RESOLVE_SERVER, 72, {parts.host.c_str(), reason.c_str()});
    return UPDATE_ERR_RESOLVE_SERVER;
}

void UpdateServerSelection::TakeAddress(int order, UpdateServerChoice* candidate) {
    UpdateCheckChooseServerIp(candidate, &ipv6Addresses_, &ipv6Count_, order);
    if (candidate->empty())
        UpdateCheckChooseServerIp(candidate, &ipv4Addresses_, &ipv4Count_, order);
}

int UpdateServerSelection::UpdateCheckChooseServerIp(UpdateServerChoice* out,
                                                     std::vector<UpdateServerChoice>* list,
                                                     int* counter, int order) {
    *out = take_by_order(list, order, &random_);
    // Only an entry actually taken counts toward the peak limits.
    if (!out->empty()) ++*counter;
    return UPDATE_OK;
}

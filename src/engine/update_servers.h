// Server selection: turns the configured server lists into a sequence of server bases.
//
// Every fetch of the engine goes to a server base, a URL prefix ("http://", "https://", "ftp://")
// or an absolute local directory, to which a server-relative path is appended. Selection splits
// the list text, takes names first, last or at random, resolves network names to IPv6 and IPv4
// addresses, switches to the peak-handling list once a number of addresses was used up, lets the
// caller's server callback veto or cancel each candidate, and reports 537 when nothing is left.
//
// How the update session drives it (the session owns one UpdateServerSelection for its life):
//
// - Opening the session: Init() with the session's settings copy (read at every choice, so it
//   must outlive the selection), its log sink, the caller's server callback and the internet
//   protocol that UpdcomIpv6UtilsChooseInternetProtocol chose for the session (1 or 2).
// - Working texts: the session keeps two list texts that selection consumes, the server list and
//   the peak-handling list. At the start of each index check it copies the configured list (the
//   intranet or internet one) and peakHandlingServers into them, unless its change-server flag is
//   set; then they stay as they are (normally empty), so that selection goes on with the names and
//   addresses that are left instead of starting over.
// - Before each index check, and whenever a fetch needs a server or the current one failed: when
//   the keep-server flag is set and HasServer(), the first attempt reuses Current() without
//   choosing; otherwise ChooseNextServer(&servers, &peakServers, order). 0: Current() holds the
//   new server; 522 (cancelled by the server callback) and 537 (no server left) end the loop.
// - A SERVERS line of the product file that replaces the internet servers: Clear(), refill both
//   working texts from the new list, and choose with order UPDATE_SERVER_ORDER_RANDOM.
// - On 561 (a downloaded file failed its digest on this server): ForgetServer() and set the
//   change-server flag; the next check chooses from what is left.
// - UpdateSessionClearEx: Clear() (names, addresses, counts and peak mode; the current server is
//   kept) and empty the working peak-handling text.
// - Downloads: the URL is Current().serverBase joined with the path (PathMergeSmart); the
//   download manager gets Current().connectAddress as its connect address, and the session answers
//   its HostHeaderText() with Current().hostText. The URL keeps the server's name, so the Host
//   header, TLS's server name and the certificate check all use the name while the connection
//   goes to the chosen address.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "base/kx_string.h"
#include "common/update_log_sink.h"
#include "common/update_records.h"
#include "engine/update_server_names.h"
#include "engine/update_server_resolve.h"

// One server handed out by selection.
struct UpdateServerChoice {
    // The configured name with its scheme in lower case: fetched URLs are built on it.
    KX_string serverBase;
    // The numeric address (IPv4, or IPv6 without brackets) to connect to; empty to connect by the
    // name (resolution off, a local directory, or an unresolved name used through a proxy).
    KX_string connectAddress;
    // The Host header text of the name (see UpdateServerNameParts); empty for a local directory.
    KX_string hostText;
    // serverBase with the host replaced by connectAddress (IPv6 in brackets): the server as the
    // server callback is shown it.
    KX_string addressBase;

    bool empty() const { return serverBase.empty(); }
};

// Returns 0 and does nothing; kept as the engine's server check.
int UpdateCheckServer();

class UpdateServerSelection {
  public:
    UpdateServerSelection();

    // Binds the selection to the session: `settings` (dnsResolve, resolveServerAddresses, the two
    // peak limits, proxyHost, useSystemProxy) is read at every choice and must outlive the
    // selection; `server_callback` may be null; `internet_protocol` is 1 (IPv4) or 2 (IPv6, whose
    // addresses are then tried before the IPv4 ones); `resolver` looks up host names.
    void Init(const UpdateData* settings, const UpdateLogSink& log,
              UpdateServerCallback server_callback, int internet_protocol,
              UpdateServerResolver resolver = UpdateServerResolveSystem);

    // Chooses the next server from the list text and, once it is used up, the peak-handling list
    // text; `order` is UPDATE_SERVER_ORDER_FIRST, _LAST or _RANDOM. A non-empty list text is split
    // into the names and emptied, so that later calls go on with the names left. Null texts count
    // as empty. 0 with Current() set; 522 when the server callback cancelled (logged with message
    // 31); 537 when no server is left (logged with message 42); 556 before Init; 557 without
    // memory. A name that cannot be resolved is logged (502, message 72) and skipped.
    int ChooseNextServer(KX_string* list, KX_string* peak_list, int order);

    // The server chosen last (kept across Clear()).
    const UpdateServerChoice& Current() const { return current_; }
    bool HasServer() const { return !current_.empty(); }
    // Drops the current server, so that the next attempt must choose.
    void ForgetServer() { current_ = UpdateServerChoice{}; }

    // Empties the names and addresses left, sets both counts to 0 and leaves peak mode.
    void Clear();

    bool PeakMode() const { return peakMode_; }

    // Takes the next entry of `list` by `order` into *out (empty when none was taken) and, when
    // one was taken, adds 1 to *counter. Always 0.
    int UpdateCheckChooseServerIp(UpdateServerChoice* out, std::vector<UpdateServerChoice>* list,
                                  int* counter, int order);

  private:
    int PickCandidate(KX_string* list, KX_string* peak_list, int order,
                      UpdateServerChoice* candidate);
    void ApplyPeakLimits(const KX_string& peak_list);
    int CandidateFromList(KX_string* list, int order, UpdateServerChoice* candidate);
    // Resolves a network name into the address lists. 0; 502 when it gives nothing to try.
    int ResolveName(const KX_string& name, const UpdateServerNameParts& parts);
    void TakeAddress(int order, UpdateServerChoice* candidate);
    int AskServerCallback(const UpdateServerChoice& candidate, bool* skip) const;

    const UpdateData* settings_ = nullptr;
    UpdateLogSink log_;
    UpdateServerCallback serverCallback_ = nullptr;
    int internetProtocol_ = 1;
    UpdateServerResolver resolver_ = UpdateServerResolveSystem;

    std::vector<KX_string> names_;                   // names not taken yet
    std::vector<UpdateServerChoice> ipv4Addresses_;  // addresses of the last name, not taken yet
    std::vector<UpdateServerChoice> ipv6Addresses_;
    int ipv4Count_ = 0;  // addresses taken from each list; -1 switches IPv6 off
    int ipv6Count_ = 0;
    bool peakMode_ = false;  // names come from the peak-handling list
    UpdateServerChoice current_;
    // One generator for random order, seeded once: reseeding at every pick would repeat the same
    // index within a second.
    std::mt19937 random_;
};

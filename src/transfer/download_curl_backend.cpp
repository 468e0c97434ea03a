// The network back end: HTTP, HTTPS and FTP downloads over one libcurl easy handle that lives as
// long as the manager, so that connections to a server are reused between files.
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/path_util.h"
#include "common/update_codes.h"
#include "transfer/curl_handles.h"
#include "transfer/download_backend.h"
#include "transfer/download_curl_callbacks.h"
#include "transfer/download_curl_results.h"

namespace {

// The only protocols a redirect may lead to.
constexpr char kRedirectProtocols[] = "http,https,ftp";
constexpr long kFtpResponseTimeoutSeconds = 1800;
constexpr char kNoCacheHeader[] = "Cache-Control: no-store, no-cache, must-revalidate";

bool HasText(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// libcurl's mask for the authType bits: "any", or the union of basic, digest and NTLM.
long AuthenticationMask(int auth_type) {
    // The "any" bit overrides the others. For example, basic plus digest gives
    // CURLAUTH_BASIC|CURLAUTH_DIGEST, and no bits at all give 0.
    if ((auth_type & UPDATE_AUTH_ANY) != 0) return static_cast<long>(CURLAUTH_ANY);
    unsigned long mask = 0;
    if ((auth_type & UPDATE_AUTH_BASIC) != 0) mask |= CURLAUTH_BASIC;
    if ((auth_type & UPDATE_AUTH_DIGEST) != 0) mask |= CURLAUTH_DIGEST;
    if ((auth_type & UPDATE_AUTH_NTLM) != 0) mask |= CURLAUTH_NTLM;
    return static_cast<long>(mask);
}

// Values other than the IPv4 and IPv6 settings let libcurl use either family.
long AddressFamily(int internet_protocol) {
    switch (internet_protocol) {
        case UPDATE_PROTOCOL_IPV4:
            return CURL_IPRESOLVE_V4;
        case UPDATE_PROTOCOL_IPV6:
            return CURL_IPRESOLVE_V6;
        default:
            return CURL_IPRESOLVE_WHATEVER;
    }
}

// How a failing option is reported: the code logged with message 4 and its first argument, and
// whether message 17 (the transfer library could not be set up) follows.
struct OptionReport {
    int code;
    const char* argument;
    // Create sets this only for the user agent and proxy rows.
    bool setup_failed = false;
};

}  // namespace

// Keeps one configured easy handle for the manager's whole lifetime. Create sets the fixed options
// once, and each Download replaces only the URL, header, header-callback and connect-to settings
// before it performs the transfer.
struct UpdateDownloadManagerCurl final : DownloadBackend {
    explicit UpdateDownloadManagerCurl(const DownloadBackendContext& backend_context)
        : context(backend_context),
          authentication_mask(AuthenticationMask(backend_context.settings->authType)) {
        // The write callback reaches the log and chunk callbacks through this pointer to the
        // object's own copy of the context.
        write.backend = &context;
    }

    int Download(const KX_string& source, const KX_string& destination,
                 UpdateDownloadProgress* progress, uint32_t flags,
                 const KX_string& connect_address) override;

    // Creates the easy handle and sets its options; 0 or 509.
    int Create() override;

    DownloadBackendContext context;
    // Holds the "user" or "user:password" text that SetProxyOptions hands to CURLOPT_PROXYUSERPWD.
    std::string proxy_credentials;
    // libcurl keeps a pointer to an attached list, so each list lives here and is detached from
    // the handle before it is freed.
    CurlStringList headers;
    CurlStringList connect_to;
    DownloadWriteContext write;
    long authentication_mask;
    // libcurl fills this on failure through CURLOPT_ERRORBUFFER. Perform clears it before each
    // transfer.
    char error_text[CURL_ERROR_SIZE] = {};
    // Declared last, so that it goes first: the handle points into the members above.
    CurlEasyHandle easy;

  private:
    // Returns a bool so that the option rows can be chained with &&, which stops at the first row
    // that fails.
    template <typename Value>
    bool SetOption(CURLoption option, Value value, const OptionReport& report);
    bool SetProxyOptions();
    bool SetServerAuthentication();
    bool SetTrustStore();

    int PrepareRequest(const KX_string& source, const KX_string& destination,
                       UpdateDownloadProgress* progress, uint32_t flags,
                       const KX_string& connect_address);
    int SetRequestHeaders(uint32_t flags);
    int SetConnectTo(const std::string& url, const KX_string& connect_address);
    CURLcode Perform();
    CURLcode FallBackToOtherFamily(CURLcode result);
    const char* ErrorText(CURLcode result) const;
};

template <typename Value>
bool UpdateDownloadManagerCurl::SetOption(CURLoption option, Value value,
                                          const OptionReport& report) {
    const CURLcode result = curl_easy_setopt(easy.get(), option, value);
    if (result == CURLE_OK) return true;
    // The option's name, or the value being set, goes into the message together with libcurl's
    // description of the error.
    context.Fail(report.code, 4, {report.argument, curl_easy_strerror(result)});
    if (report.setup_failed) context.Fail(UPDATE_ERR_TRANSFER_INIT, 17);
    return false;
}

int UpdateDownloadManagerCurl::Create() {
    easy.reset(curl_easy_init());
    if (!easy) return context.Fail(UPDATE_ERR_TRANSFER_INIT, 17);
    const UpdateData& settings = *context.settings;
    constexpr int kInit = UPDATE_ERR_TRANSFER_INIT;
    constexpr int kTls = UPDATE_ERR_NETWORK_TRANSFER;  // logged for the TLS and resolver rows
    // Each row runs only if the row before it succeeded. Optional rows use "||", so a skipped row
    // still counts as success: with dnsResolve set, the DNS cache timeout is left at libcurl's
    // default, and an empty user agent is not set at all. LOW_SPEED_LIMIT 1 with LOW_SPEED_TIME
    // aborts a transfer that stays below 1 byte per second for receiveTimeout seconds.
    const bool created =
        SetOption(CURLOPT_NOSIGNAL, 1L, {kInit, "CURLOPT_NOSIGNAL"}) &&
        SetOption(CURLOPT_NOPROGRESS, 1L, {kInit, "CURLOPT_NOPROGRESS"}) &&
        SetOption(CURLOPT_FAILONERROR, 1L, {kInit, "CURLOPT_FAILONERROR"}) &&
        SetOption(CURLOPT_CONNECTTIMEOUT, long{settings.connectTimeout},
                  {kInit, "CURLOPT_CONNECTTIMEOUT"}) &&
        SetOption(CURLOPT_LOW_SPEED_LIMIT, 1L, {kInit, "CURLOPT_LOW_SPEED_LIMIT"}) &&
        SetOption(CURLOPT_LOW_SPEED_TIME, long{settings.receiveTimeout},
                  {kInit, "CURLOPT_LOW_SPEED_TIME"}) &&
        SetOption(CURLOPT_FTP_RESPONSE_TIMEOUT, kFtpResponseTimeoutSeconds,
                  {kInit, "CURLOPT_FTP_RESPONSE_TIMEOUT"}) &&
        SetOption(CURLOPT_BUFFERSIZE, long{settings.downloadBufferSize},
                  {kInit, "CURLOPT_BUFFERSIZE"}) &&
        SetOption(CURLOPT_FOLLOWLOCATION, 1L, {kInit, "CURLOPT_FOLLOWLOCATION"}) &&
        SetOption(CURLOPT_SSL_VERIFYPEER, 1L, {kTls, "CURLOPT_SSL_VERIFYPEER"}) &&
        SetOption(CURLOPT_SSL_VERIFYHOST, 2L, {kTls, "CURLOPT_SSL_VERIFYHOST"}) &&
        SetOption(CURLOPT_IPRESOLVE, AddressFamily(settings.internetProtocol),
                  {kTls, "CURLOPT_IPRESOLVE"}) &&
        (settings.dnsResolve ||
         SetOption(CURLOPT_DNS_CACHE_TIMEOUT, 0L, {kTls, "CURLOPT_DNS_CACHE_TIMEOUT"})) &&
        (!HasText(settings.userAgent) ||
         SetOption(CURLOPT_USERAGENT, settings.userAgent, {kInit, settings.userAgent, true})) &&
        SetProxyOptions() && SetServerAuthentication() &&
        SetOption(CURLOPT_WRITEFUNCTION, &DownloadCurlWrite, {kInit, "CURLOPT_WRITEFUNCTION"}) &&
        SetOption(CURLOPT_WRITEDATA, static_cast<void*>(&write), {kInit, "CURLOPT_WRITEDATA"}) &&
        // A redirect never leads to another protocol (file://, ...).
        SetOption(CURLOPT_REDIR_PROTOCOLS_STR, kRedirectProtocols,
                  {kInit, "CURLOPT_REDIR_PROTOCOLS_STR"}) &&
        SetOption(CURLOPT_ERRORBUFFER, static_cast<char*>(error_text),
                  {kInit, "CURLOPT_ERRORBUFFER"}) &&
        SetTrustStore();
    if (!created) {
        // The failing row has already logged its message, so the partly set handle is freed
        // without logging again.
        easy.reset();
        return UPDATE_ERR_TRANSFER_INIT;
    }
    return UPDATE_OK;
}

bool UpdateDownloadManagerCurl::SetProxyOptions() {
    const UpdateData& settings = *context.settings;
    constexpr int kInit = UPDATE_ERR_TRANSFER_INIT;
    // The proxy authentication mask is set whether or not a proxy host is configured.
    if (!SetOption(CURLOPT_PROXYAUTH, authentication_mask, {kInit, "CURLOPT_PROXYAUTH", true})) {
        return false;
    }
    if (!HasText(settings.proxyHost)) {
        // Without a host of its own the proxy comes from the environment, or there is none.
        return settings.useSystemProxy ||
               SetOption(CURLOPT_PROXY, "", {kInit, "CURLOPT_PROXY", true});
    }
    // The port's text exists only to appear in the failure message for the port row.
    const std::string port_text = std::to_string(settings.proxyPort);
    if (!SetOption(CURLOPT_PROXY, settings.proxyHost, {kInit, settings.proxyHost, true}) ||
        !SetOption(CURLOPT_PROXYPORT, long{settings.proxyPort}, {kInit, port_text.c_str(), true})) {
        return false;
    }
    if (!HasText(settings.proxyUsername)) return true;
    proxy_credentials = settings.proxyUsername;
    // A password without a user name is ignored. User "u" with password "p" gives "u:p".
    if (HasText(settings.proxyPassword)) {
        proxy_credentials += ':';
        proxy_credentials += settings.proxyPassword;
    }
    return SetOption(CURLOPT_PROXYUSERPWD, proxy_credentials.c_str(),
                     {kInit, "CURLOPT_PROXYUSERPWD", true});
}

bool UpdateDownloadManagerCurl::SetServerAuthentication() {
    const UpdateData& settings = *context.settings;
    constexpr int kInit = UPDATE_ERR_TRANSFER_INIT;
    // Without a user name, no server authentication is set, and any password is ignored.
    if (!HasText(settings.shareUsername)) return true;
    return SetOption(CURLOPT_HTTPAUTH, authentication_mask, {kInit, "CURLOPT_HTTPAUTH"}) &&
           SetOption(CURLOPT_USERNAME, settings.shareUsername, {kInit, "CURLOPT_USERNAME"}) &&
           (!HasText(settings.sharePassword) ||
            SetOption(CURLOPT_PASSWORD, settings.sharePassword, {kInit, "CURLOPT_PASSWORD"}));
}

// The TLS library's default trust store serves; the usual OpenSSL variables SSL_CERT_FILE and
// SSL_CERT_DIR name another one, as they do for other programs on the host.
bool UpdateDownloadManagerCurl::SetTrustStore() {
    constexpr int kInit = UPDATE_ERR_TRANSFER_INIT;
    const char* file = std::getenv("SSL_CERT_FILE");
    const char* directory = std::getenv("SSL_CERT_DIR");
    // A variable that is set but empty counts as unset.
    return (!HasText(file) || SetOption(CURLOPT_CAINFO, file, {kInit, "CURLOPT_CAINFO"})) &&
           (!HasText(directory) || SetOption(CURLOPT_CAPATH, directory, {kInit, "CURLOPT_CAPATH"}));
}

// Prepares the request, performs it, and may retry it once over IPv4. It then turns the outcome
// into a status and always closes the output file.
int UpdateDownloadManagerCurl::Download(const KX_string& source, const KX_string& destination,
                                        UpdateDownloadProgress* progress, uint32_t flags,
                                        const KX_string& connect_address) {
    const KX_string shown_source = DownloadShownSource(source);
    int status = PrepareRequest(source, destination, progress, flags, connect_address);
    if (status == UPDATE_OK) {
        CURLcode result = Perform();
        // The fallback applies only when libcurl resolves names itself and the transfer was not
        // stopped by a cancel.
        if (result != CURLE_OK && !write.cancelled && !context.settings->dnsResolve) {
            result = FallBackToOtherFamily(result);
        }
        // A cancel takes precedence over whatever libcurl reported, and nothing more is logged
        // here.
        if (write.cancelled) {
            status = UPDATE_ERR_CANCELLED;
        } else {
            status = DownloadReportCurlResult(context, easy.get(), result, shown_source.c_str(),
                                              ErrorText(result));
            if (status == UPDATE_OK) {
                status = DownloadCheckFinalStatus(context, easy.get(), shown_source.c_str());
            }
        }
    }
    // The output is closed on every path, including a failed preparation. Close on an output that
    // was never opened returns 0.
    const int closed = write.output.Close();
    // A close failure is reported only when everything before it succeeded, so an earlier
    // failure's code is the one returned.
    if (status == UPDATE_OK && closed != 0) {
        status = context.Fail(UPDATE_ERR_NETWORK_TRANSFER, 2,
                              {destination.c_str(), DownloadErrorText(closed).c_str()});
    }
    return status;
}

// The output file is opened and truncated before any request option is touched. A later failure
// still leaves an empty file at the destination.
int UpdateDownloadManagerCurl::PrepareRequest(const KX_string& source, const KX_string& destination,
                                              UpdateDownloadProgress* progress, uint32_t flags,
                                              const KX_string& connect_address) {
    constexpr int kFailed = UPDATE_ERR_NETWORK_TRANSFER;
    const auto buffer_size = static_cast<size_t>(context.settings->downloadBufferSize);
    if (const int status = write.output.Open(destination.c_str(), buffer_size); status != 0) {
        return context.Fail(kFailed, 0, {destination.c_str(), DownloadErrorText(status).c_str()});
    }
    // This points into the caller's string and is valid only for the current Download call.
    write.destination = destination.c_str();
    // The handle and the write context are reused, so a cancel from the previous download must be
    // cleared.
    write.cancelled = false;

    const std::string url = DownloadEscapeSpaces(source).str();
    // Without a progress record, both the header callback and its data are reset to null, so a
    // previous download's record is no longer written.
    curl_write_callback header_function = progress != nullptr ? &DownloadCurlHeader : nullptr;
    if (!SetOption(CURLOPT_URL, url.c_str(), {kFailed, "CURLOPT_URL"}) ||
        !SetOption(CURLOPT_HEADERFUNCTION, header_function, {kFailed, "CURLOPT_HEADERFUNCTION"}) ||
        !SetOption(CURLOPT_HEADERDATA, static_cast<void*>(progress),
                   {kFailed, "CURLOPT_HEADERDATA"})) {
        return kFailed;
    }
    if (const int status = SetRequestHeaders(flags); status != UPDATE_OK) return status;
    return SetConnectTo(url, connect_address);
}

// A fresh header list for every download: no cached copies, and the chosen server's Host text
// when the caller asks for it.
int UpdateDownloadManagerCurl::SetRequestHeaders(uint32_t flags) {
    // The list is rebuilt on every call because the Host header depends on the flags and the
    // client.
    constexpr int kFailed = UPDATE_ERR_NETWORK_TRANSFER;
    // The old list is detached before it is freed, so the handle never points at a freed list.
    static_cast<void>(curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, nullptr));
    headers.reset();
    bool made = CurlStringListAppend(&headers, kNoCacheHeader);
    // The Host line is added only when the flag is set, a client exists and its text is not empty.
    if (made && (flags & UPDATE_DOWNLOAD_HOST_HEADER) != 0 && context.client != nullptr) {
        const KX_string host = context.client->HostHeaderText();
        if (!host.empty()) made = CurlStringListAppend(&headers, ("Host: " + host.str()).c_str());
    }
    // Message 18 is logged when an append fails.
    if (!made) return context.Fail(kFailed, 18);
    if (!SetOption(CURLOPT_HTTPHEADER, headers.get(), {kFailed, "CURLOPT_HTTPHEADER"})) {
        return kFailed;
    }
    return UPDATE_OK;
}

// Sends the connection for the URL's host and port to the chosen numeric address while the URL
// keeps the server's name, so that the Host header, TLS's server name and the certificate check
// all use the name. Another host reached by a redirect is connected as usual.
int UpdateDownloadManagerCurl::SetConnectTo(const std::string& url,
                                            const KX_string& connect_address) {
    constexpr int kFailed = UPDATE_ERR_NETWORK_TRANSFER;
    static_cast<void>(curl_easy_setopt(easy.get(), CURLOPT_CONNECT_TO, nullptr));
    connect_to.reset();
    // With no address given, the handle keeps no connect-to entry and connects normally.
    if (connect_address.empty()) return UPDATE_OK;

    const CurlUrlHandle parsed(curl_url());
    if (!parsed) return UPDATE_ERR_NO_MEMORY;
    char* host_part = nullptr;
    char* port_part = nullptr;
    CURLUcode parse_result = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
    if (parse_result == CURLUE_OK) {
        parse_result = curl_url_get(parsed.get(), CURLUPART_HOST, &host_part, 0);
    }
    // Each part is taken into its CurlText holder as soon as it is fetched, so the return paths
    // below do not need to release it.
    const CurlText host(host_part);
    if (parse_result == CURLUE_OK) {
        // CURLU_DEFAULT_PORT gives the scheme's default when the URL names no port, so an https
        // URL without one yields "443".
        parse_result = curl_url_get(parsed.get(), CURLUPART_PORT, &port_part, CURLU_DEFAULT_PORT);
    }
    const CurlText port(port_part);
    if (parse_result != CURLUE_OK) {
        return context.Fail(kFailed, 4, {"CURLOPT_CONNECT_TO", curl_url_strerror(parse_result)});
    }
    const std::string address = connect_address.str();
    // An IPv6 literal contains ':' and is bracketed unless it already is. For host H on port 443
    // and IPv6 address A, the entry is "H:443:[A]:443".
    const bool needs_brackets = address.find(':') != std::string::npos && address.front() != '[';
    const std::string entry = std::string(host.get()) + ":" + port.get() + ":" +
                              (needs_brackets ? "[" + address + "]" : address) + ":" + port.get();
    // An append failure returns the out-of-memory code without logging a message.
    if (!CurlStringListAppend(&connect_to, entry.c_str())) return UPDATE_ERR_NO_MEMORY;
    if (!SetOption(CURLOPT_CONNECT_TO, connect_to.get(), {kFailed, "CURLOPT_CONNECT_TO"})) {
        return kFailed;
    }
    return UPDATE_OK;
}

CURLcode UpdateDownloadManagerCurl::Perform() {
    // This clears the buffer so that ErrorText never shows the text of an earlier transfer.
    error_text[0] = '\0';
    return curl_easy_perform(easy.get());
}

// When libcurl resolves names itself, a transfer that failed over IPv6 is tried once more over
// IPv4; after one that failed over IPv4 the handle prefers IPv6 for the next downloads.
CURLcode UpdateDownloadManagerCurl::FallBackToOtherFamily(CURLcode result) {
    char* primary = nullptr;
    // If libcurl reports no connected address, there is no family to judge, and the result is
    // returned unchanged.
    if (curl_easy_getinfo(easy.get(), CURLINFO_PRIMARY_IP, &primary) != CURLE_OK ||
        primary == nullptr || primary[0] == '\0') {
        return result;
    }
    bool is_ipv6 = false;
    if (AddressTypeCheck(KX_string::from(primary), &is_ipv6) != UPDATE_OK) return result;
    // After an IPv4 failure, the handle is switched to IPv6 only unless the setting pins IPv4. The
    // failure itself is returned without a retry.
    if (!is_ipv6) {
        if (context.settings->internetProtocol != UPDATE_PROTOCOL_IPV4) {
            curl_easy_setopt(easy.get(), CURLOPT_IPRESOLVE, long{CURL_IPRESOLVE_V6});
        }
        return result;
    }
    // Message 184 is logged with the failed IPv6 address before the retry, and its return value is
    // ignored.
    context.Fail(UPDATE_ERR_NETWORK_TRANSFER, 184, {primary});
    // The second transfer starts the file afresh, so it never holds a mixture of both.
    if (write.output.Restart() != 0) return result;
    // If the retry succeeds, IPv4 stays set on the handle for later downloads. If it fails, the
    // handle is switched to IPv6.
    curl_easy_setopt(easy.get(), CURLOPT_IPRESOLVE, long{CURL_IPRESOLVE_V4});
    const CURLcode retried = Perform();
    if (retried != CURLE_OK) {
        curl_easy_setopt(easy.get(), CURLOPT_IPRESOLVE, long{CURL_IPRESOLVE_V6});
    }
    return retried;
}

// libcurl's own detailed text is used when the transfer left one; otherwise the code's generic
// description is used.
const char* UpdateDownloadManagerCurl::ErrorText(CURLcode result) const {
    return error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
}

DownloadBackend* AsDownloadBackend(UpdateDownloadManagerCurl* manager) {
    return manager;
}

// Construction and setup are delegated to the generic back-end helpers, as are Download and Uninit
// below.
int UpdateDownloadManagerCurlInit(UpdateDownloadManagerCurl** out, const UpdateData* settings,
                                  UpdateLogCallback log, UpdateDownloadChunkCallback chunk,
                                  UpdateDownloadClient* client) {
    return DownloadBackendInit(out, settings, log, chunk, client);
}

int UpdateDownloadManagerCurlDownload(UpdateDownloadManagerCurl* manager, const KX_string& source,
                                      const KX_string& destination,
                                      UpdateDownloadProgress* progress, uint32_t flags,
                                      const KX_string& connect_address) {
    return DownloadBackendDownload(manager, source, destination, progress, flags, connect_address);
}

int UpdateDownloadManagerCurlUninit(UpdateDownloadManagerCurl** manager) {
    return DownloadBackendUninit(manager);
}

// The engine's option rows and the description table made from them.
#include <array>
#include <memory>

#include "base/kx_no_memory.h"
#include "engine/update_option_rows.h"
#include "engine/update_parser.h"

namespace {
using namespace option_row;

using Target = UpdateOptionTarget;
using Store = UpdateOptionStore;
// No older names. Each row has two slots for older names, used for example by intranet-srvs with
// "url" and "priorityservers".
constexpr std::array<const char*, 2> kNoOld = {nullptr, nullptr};

// A plain text target: the value is copied unchanged.
constexpr Target text(char* UpdateData::*field) {
    return Target::Text(field, Store::text);
}
// A directory target: separators are converted and one trailing separator is dropped.
constexpr Target path(char* UpdateData::*field) {
    return Target::Text(field, Store::path);
}
constexpr Target number(int32_t UpdateData::*field) {
    return Target::Number(field);
}
// Sets the member to true when the switch is found. off() sets it to false, as in "mirror", which
// clears installMode.
constexpr Target on(bool UpdateData::*field) {
    return Target::Flag(field, true);
}
constexpr Target off(bool UpdateData::*field) {
    return Target::Flag(field, false);
}
// A target with store none. OptionApplier skips such rows: version, help, the heading lines, and
// the two list options that add_pairs reads.
constexpr Target kNoField{};

// A heading for the usage text. It has no names, no value and no field; its text is the help
// column.
constexpr UpdateOptionRow line(const char* text_line) {
    // The field order used by every row: kind, short name, long name, help text, value type, flags
    // (kHelp, kHidden), older names, target.
    return {kLine, "", "", text_line, kNone, 0, kNoOld, kNoField};
}

// The names are matched case-insensitively in this order by store_choice. An unknown value gives
// the row's error code: UPDATE_ERR_INTERNET_PROTOCOL here, UPDATE_ERR_AUTH_TYPE for the
// authentication types.
constexpr UpdateOptionChoice kProtocols[] = {
    {"auto", UPDATE_PROTOCOL_AUTO}, {"ipv4", UPDATE_PROTOCOL_IPV4}, {"ipv6", UPDATE_PROTOCOL_IPV6}};
constexpr UpdateOptionChoice kAuthTypes[] = {{"basic", UPDATE_AUTH_BASIC},
                                             {"digest", UPDATE_AUTH_DIGEST},
                                             {"ntlm", UPDATE_AUTH_NTLM},
                                             {"any", UPDATE_AUTH_ANY}};

using D = UpdateData;

// clang-format off: one row per option reads best
constexpr UpdateOptionRow kRows[] = {
    {kSwitch, "v", "version", "Display version", kNone, 0, kNoOld, kNoField},
    {kSwitch, "h", "help", "Display help", kNone, kHelp, kNoOld, kNoField},
    line("\nUpdate :"),
    {kSwitch, "m", "mirror", "Mirror mode", kNone, 0, kNoOld, off(&D::installMode)},
    {kOption, "i", "install-dir", "Install dir", kText, 0, {"install-path"},
     path(&D::installDir)},
    {kOption, "t", "temp-dir", "Temp directory", kText, 0, kNoOld, path(&D::tempDir)},
    {kOption, "b", "backup-dir", "Backup dir", kText, 0, kNoOld, path(&D::backupDir)},
    {kOption, "", "cache-dir", "Cache dir", kText, 0, kNoOld, path(&D::cacheDir)},
    {kOption, "", "master-file", "Master idx", kText, 0, {"masteridx"}, text(&D::masterFile)},
    {kOption, "", "local-master-file",
     "Full path to a local master file to be used instead the one from the install directory",
     kText, 0, kNoOld, Target::Text(&D::localMasterFile, Store::file)},
    {kSwitch, "", "skip-master-file", "Skip master file", kNone, 0, {"ignoremasteridx"},
     on(&D::skipMasterFile)},
    {kOption, "", "add-var-pair", "Add a variable defined in the info file", kList, 0, kNoOld,
     kNoField},
    {kOption, "", "module-install-path", "Add a module install path", kList, 0, kNoOld, kNoField},
    {kOption, "", "peak-handling-srvs", "Peak handling update servers", kText, 0, kNoOld,
     text(&D::peakHandlingServers)},
    {kOption, "", "ipv4-peak-server-limit",
     "Ipv4 peak server limit (ignored when --no-dns-resolve is activated)", kInteger, 0, kNoOld,
     number(&D::ipv4PeakServerLimit)},
    {kOption, "", "ipv6-peak-server-limit",
     "Ipv6 peak server limit (ignored when --no-dns-resolve is activated)", kInteger, 0, kNoOld,
     number(&D::ipv6PeakServerLimit)},
    {kOption, "", "internet-protocol", "Internet protocol: auto, ipv4, ipv6", kText, 0, kNoOld,
     Target::Choice(&D::internetProtocol, kProtocols, UPDATE_ERR_INTERNET_PROTOCOL)},
    {kSwitch, "", "depend", "If is present, update library will use the old depend functionality",
     kNone, 0, kNoOld, on(&D::depend)},
    {kOption, "", "ext-program-timeout", "Extern program timeout", kInteger, 0, kNoOld,
     number(&D::extProgramTimeout)},
    {kSwitch, "", "no-selfupdate",
     "Internally used. No more selfupdate (because selfupdate already has taken place)", kNone,
     kHidden, kNoOld, on(&D::skipSelfupdate)},
    {kSwitch, "", "skip-selfupdate", "Skip installing updater files", kNone, kHidden,
     {"skipselfupdate"}, on(&D::skipSelfupdate)},
    {kOption, "", "selfupdate-settings-file", "Internally used", kText, kHidden, kNoOld,
     text(&D::selfupdateSettingsFile)},
    {kSwitch, "", "no-deltaupdate", "Do not use delta update", kNone, 0, kNoOld,
     off(&D::deltaUpdate)},
    {kSwitch, "", "no-version-check",
     "Do not use file version check on mirror mode. Check only file checksum.", kNone, kHidden,
     kNoOld, off(&D::versionCheck)},
    {kSwitch, "", "no-signature-check", "Do not check if the downloaded files are signed", kNone, 0,
     kNoOld, off(&D::signatureCheck)},
    {kSwitch, "", "signature-info-check", "Check if the info files are signed", kNone, 0, kNoOld,
     on(&D::signatureInfoCheck)},
    {kSwitch, "", "check-if-update-available", "Check if update available", kNone, 0, kNoOld,
     on(&D::checkIfUpdateAvailable)},
    {kOption, "", "update-modules-list", "Update modules list", kText, 0, kNoOld,
     text(&D::updateModulesList)},
    {kSwitch, "", "ignore-srvs-list", "Ignore servers list", kNone, 0,
     {"productfileignoreserverlist"}, on(&D::ignoreServersList)},
    {kSwitch, "", "force-update",
     "Bring all modules to the same state as they are on the update server", kNone, 0, kNoOld,
     on(&D::forceUpdate)},
    line("\nInternet update :"),
    {kOption, "", "internet-srvs",
     "Internet update servers (for local directories, only absolute paths are accepted)", kText,
     0, {"defaultsrv"}, text(&D::internetServers)},
    {kOption, "", "product-file", "Product file", kText, 0, {"productfile"},
     text(&D::productFile)},
    {kOption, "", "intranet-srvs", "Intranet update servers", kText, kHidden,
     {"url", "priorityservers"}, text(&D::intranetServers)},
    {kOption, "", "product-info-file", "Product info file", kText, kHidden, {"productinfofile"},
     text(&D::productInfoFile)},
    {kOption, "", "local-product-info-file",
     "Full path to a local product info file to be used instead of the one from server", kText,
     kHidden, kNoOld, text(&D::localProductInfoFile)},
    {kOption, "", "product-root", "Product root", kText, kHidden, {"productroot"},
     text(&D::productRoot)},
    {kSwitch, "", "intranet", "Intranet update", kNone, kHidden, kNoOld, on(&D::intranet)},
    line("\nNetwork :"),
    {kOption, "", "user-agent", "User agent", kText, 0, {"useragent"}, text(&D::userAgent)},
    {kSwitch, "", "system-proxy", "Use proxy from system", kNone, 0, {"usesystemproxysettings"},
     on(&D::useSystemProxy)},
    {kOption, "", "proxy-host", "Proxy server", kText, 0, {"proxy-server"}, text(&D::proxyHost)},
    {kOption, "", "proxy-port", "Proxy port", kInteger, 0, kNoOld, number(&D::proxyPort)},
    {kOption, "", "proxy-username", "Proxy username", kText, 0, kNoOld, text(&D::proxyUsername)},
    {kOption, "", "proxy-password", "Proxy password", kText, 0, {"proxy-userpass"},
     text(&D::proxyPassword)},
    {kOption, "", "username", "Username", kText, 0, {"share-username"}, text(&D::shareUsername)},
    {kOption, "", "password", "Password", kText, 0, {"share-userpass"}, text(&D::sharePassword)},
    {kOption, "", "update-auth-type", "Authentication type: basic, digest, ntlm, any", kText, 0,
     kNoOld, Target::Choice(&D::authType, kAuthTypes, UPDATE_ERR_AUTH_TYPE)},
    {kOption, "", "retries", "Number of retries", kInteger, 0, kNoOld, number(&D::retries)},
    {kOption, "", "retry-timeout", "Timeout between retries", kInteger, 0, {"timeout"},
     number(&D::retryTimeout)},
    {kOption, "", "connect-timeout", "Timeout for connect", kInteger, 0, kNoOld,
     number(&D::connectTimeout)},
    {kOption, "", "receive-timeout", "Timeout for receiving data", kInteger, 0, kNoOld,
     number(&D::receiveTimeout)},
    {kSwitch, "", "no-dns-resolve", "Don't perform DNS resolving for the update servers", kNone, 0,
     kNoOld, off(&D::dnsResolve)},
};
// clang-format on

}  // namespace

// Rows in table order, which is the order OptionApplier stores them in and the usage text lists
// them in. Both no-selfupdate and skip-selfupdate set skipSelfupdate. The local-master-file row is
// the only file row, so its trailing separator is kept.
std::span<const UpdateOptionRow> UpdateEngineOptionRows() {
    return kRows;
}

// The static is built on the first call only. If memory runs out then, it stays null and every
// later call also returns null.
const CmdLineDescRow* UpdateEngineOptionTable() {
    // Made once, on first use.
    static const std::unique_ptr<const OptionDescTable> table =
        KX_guard_no_memory(nullptr, [] { return std::make_unique<const OptionDescTable>(kRows); });
    // The rows of the description table built from kRows, ending in a row of kind
    // CMDLINE_KIND_END.
    return table ? table->rows() : nullptr;
}

// The tool's option rows: each option's name, older spellings, help and where its value goes,
// written once. The command-line table, the configuration file's table (the same rows from
// "General" on, so that "config", "quiet", "version" and "help" exist only on the command line)
// and the code that stores the values are all made from these rows.
#include "tool/skarpel_options.h"

#include "tool/skarpel_data.h"

namespace {

using namespace option_row;

using Target = SkarpelOptionTarget;
using Row = OptionRow<SkarpelOptionTarget>;

// Choice lists end with a null name, which is how their end is found; these are the values
// accepted for internet-protocol, matched in any case.
constexpr SkarpelChoice kProtocols[] = {{"auto", UPDATE_PROTOCOL_AUTO},
                                        {"ipv4", UPDATE_PROTOCOL_IPV4},
                                        {"ipv6", UPDATE_PROTOCOL_IPV6},
                                        {nullptr, 0}};
// Values for update-auth-type; its help text lists the same four names and must be kept in step
// with this list.
constexpr SkarpelChoice kAuthTypes[] = {{"basic", UPDATE_AUTH_BASIC},
                                        {"digest", UPDATE_AUTH_DIGEST},
                                        {"ntlm", UPDATE_AUTH_NTLM},
                                        {"any", UPDATE_AUTH_ANY},
                                        {nullptr, 0}};
// Log messages for an unaccepted internet-protocol or update-auth-type value; the rows pass them
// to engine_choice together with the failure code.
constexpr int kMessageProtocol = 2024;
constexpr int kMessageAuthType = 2033;

// A heading row of the usage text: no names, no value kind and no target, so nothing is ever
// stored for it.
constexpr Row line(const char* text) { return {kLine, "", "", text, kNone, 0, {}, {}}; }

// Row order matters: the first SKARPEL_COMMAND_LINE_ONLY_ROWS rows (two headings, config, quiet,
// version, help) are cut off for the configuration file, so adding a row above the General heading
// means changing that count. Each row gives kind, short name, long name, help, value kind, flags,
// older spellings and target. The platform help text repeats the names of the platform table by
// hand and in the same order. Rows with an empty target are handled by the option step itself.
const Row kRows[] = {
    line("\nInfo :  The parameters names are not case sensitive."),
    line("\nCommand Line :"),
    // Read by the option step itself, before the configuration file.
    {kOption, "c", "config", "Config file", kText, 0, {"config-file"}, {}},
    {kSwitch, "q", "quiet", "If is present, skarpel will not log messages on screen", kNone, 0, {},
     {}},
    {kSwitch, "v", "version", "Display version", kNone, 0, {}, {}},
    {kSwitch, "h", "help", "Display help", kNone, kHelp, {}, {}},
    // The configuration file's rows start here (SKARPEL_COMMAND_LINE_ONLY_ROWS).
    line("\nGeneral :"),
    {kOption, "l", "log", "Log file", kText, 0, {"log-file"}, Target::tool_path(&SkarpelData::logFile)},
    {kSwitch, "", "log-append", "Append to log file", kNone, 0, {},
     Target::tool_switch(&SkarpelData::logAppend)},
    {kSwitch, "", "log-rotate", "Rotate the log files", kNone, 0, {},
     Target::tool_switch(&SkarpelData::logRotate)},
    {kOption, "", "log-template", "Log template", kText, 0, {},
     Target::tool_text(&SkarpelData::logTemplate)},
    {kSwitch, "", "show-progress", "Show download progress", kNone, 0, {},
     Target::tool_switch(&SkarpelData::showProgress)},
    line("\nSkarpel :"),
    {kOption, "", "platform",
     "The platform for which the archive is created: freebsd_v62, linux_glibc22, "
     "linux_glibc22_s390, openbsd_v39, solaris_sparc, solaris_sparc64_v8, linux_glibc24_x86_64, "
     "macosx_x86_32, macosx_x86_64, win32, win64, win_kx13",
     kText, 0, {}, Target::tool_text(&SkarpelData::platform)},
    line("\nUpdate :"),
    {kOption, "i", "install-dir", "Install dir", kText, 0, {"install-path"},
     Target::engine_directory(&UpdateData::installDir)},
    {kOption, "t", "temp-dir", "Temp directory", kText, 0, {},
     Target::engine_directory(&UpdateData::tempDir)},
    {kOption, "", "master-file", "Master idx", kText, 0, {"masteridx"},
     Target::engine_text(&UpdateData::masterFile)},
    {kOption, "", "peak-handling-srvs", "Peak handling update servers", kText, 0, {},
     Target::engine_text(&UpdateData::peakHandlingServers)},
    {kOption, "", "ipv4-peak-server-limit", "Ipv4 peak server limit", kInteger, 0, {},
     Target::engine_number(&UpdateData::ipv4PeakServerLimit)},
    {kOption, "", "ipv6-peak-server-limit", "Ipv6 peak server limit", kInteger, 0, {},
     Target::engine_number(&UpdateData::ipv6PeakServerLimit)},
    {kOption, "", "internet-protocol", "Internet protocol: auto, ipv4, ipv6", kText, 0, {},
     Target::engine_choice(&UpdateData::internetProtocol, kProtocols, kMessageProtocol,
                           UPDATE_ERR_INTERNET_PROTOCOL)},
    {kSwitch, "", "no-deltaupdate", "Do not use delta update", kNone, 0, {},
     Target::engine_switch(&UpdateData::deltaUpdate, false)},
    {kSwitch, "", "no-signature-check", "Do not check if the files are signed", kNone, 0, {},
     Target::engine_switch(&UpdateData::signatureCheck, false)},
    line("\nInternet update :"),
    {kOption, "", "internet-srvs",
     "Internet update servers (for local directories, only absolute paths are accepted)", kText, 0,
     {"defaultsrv"}, Target::engine_text(&UpdateData::intranetServers)},
    line("\nNetwork :"),
    {kSwitch, "", "system-proxy", "Use proxy from system", kNone, 0, {"usesystemproxysettings"},
     Target::engine_switch(&UpdateData::useSystemProxy, true)},
    {kOption, "", "proxy-host", "Proxy server", kText, 0, {"proxy-server"},
     Target::engine_text(&UpdateData::proxyHost)},
    {kOption, "", "proxy-port", "Proxy port", kInteger, 0, {},
     Target::engine_number(&UpdateData::proxyPort)},
    {kOption, "", "proxy-username", "Proxy username", kText, 0, {},
     Target::engine_text(&UpdateData::proxyUsername)},
    {kOption, "", "proxy-password", "Proxy password", kText, 0, {"proxy-userpass"},
     Target::engine_text(&UpdateData::proxyPassword)},
    {kOption, "", "username", "Username", kText, 0, {"share-username"},
     Target::engine_text(&UpdateData::shareUsername)},
    {kOption, "", "password", "Password", kText, 0, {"share-userpass"},
     Target::engine_text(&UpdateData::sharePassword)},
    {kOption, "", "update-auth-type", "Authentication type: basic, digest, ntlm, any", kText, 0, {},
     Target::engine_choice(&UpdateData::authType, kAuthTypes, kMessageAuthType,
                           UPDATE_ERR_AUTH_TYPE)},
    {kOption, "", "retries", "Number of retries", kInteger, 0, {},
     Target::engine_number(&UpdateData::retries)},
    {kOption, "", "retry-timeout", "Timeout between retries", kInteger, 0, {"timeout"},
     Target::engine_number(&UpdateData::retryTimeout)},
    {kOption, "", "connect-timeout", "Timeout for connect", kInteger, 0, {},
     Target::engine_number(&UpdateData::connectTimeout)},
    {kOption, "", "receive-timeout", "Timeout for receiving data", kInteger, 0, {},
     Target::engine_number(&UpdateData::receiveTimeout)},
    // The engine kind; the two exclude each other, which the option step checks.
    {kSwitch, "x", "xvdf", "The next generation engine skarpel. Excludes \"--nvdf\"", kNone, 0, {},
     {}},
    {kSwitch, "", "nvdf", "Default engine skarpel. Excludes \"--xvdf\"", kNone, 0, {}, {}},
};

}  // namespace

// The same rows as a span, for the code that stores each given value through its row's target.
const std::span<const OptionRow<SkarpelOptionTarget>> g_SkarpelOptions(kRows);

const OptionDescTable& SkarpelCmdLineTable() {
    // Built from the rows once, on the first call; the configuration file's table is a pointer
    // into this same table.
    static const OptionDescTable table(kRows);
    return table;
}

const CmdLineDescRow* SkarpelConfigFileTable() {
    // The hidden rows of older spellings come after their row, so the command-line-only rows
    // take their own count plus one row for each older spelling they have.
    size_t first = 0;
    // Worked count: of the first six rows only config has an older spelling (config-file), so
    // first becomes 6 + 1 = 7 and the returned pointer lands on the General heading.
    for (size_t i = 0; i < SKARPEL_COMMAND_LINE_ONLY_ROWS; ++i) {
        ++first;
        // Empty slots of oldNames are null and add nothing.
        for (const char* old : kRows[i].oldNames) first += old != nullptr ? 1 : 0;
    }
    // A pointer into the static command-line table, so it stays valid for the rest of the program.
    return SkarpelCmdLineTable().rows() + first;
}

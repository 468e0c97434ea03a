// The tool's option tables: the command line, and the configuration file (the same rows from
// "General" on, so that "config", "quiet", "version" and "help" exist only on the command line).
#include "tool/skarpel_options.h"

namespace {
constexpr intptr_t kSwitch = CMDLINE_KIND_SWITCH;
constexpr intptr_t kOption = CMDLINE_KIND_OPTION;
constexpr intptr_t kLine = CMDLINE_KIND_EXTRA_LINE;
constexpr intptr_t kText = CMDLINE_TYPE_STRING;
constexpr intptr_t kInteger = CMDLINE_TYPE_LONG;
constexpr intptr_t kNone = CMDLINE_TYPE_NONE;
constexpr intptr_t kCompat = CMDLINE_FLAG_HIDDEN;
constexpr intptr_t kHelp = CMDLINE_FLAG_HELP;
}  // namespace

const CmdLineDescRow g_SkarpelCmdLineOptions[] = {
    {kLine, "", "", "\nInfo :  The parameters names are not case sensitive.", kNone, 0, nullptr},
    {kLine, "", "", "\nCommand Line :", kNone, 0, nullptr},
    {kOption, "c", "config", "Config file", kText, 0, nullptr},
    {kOption, "", "config-file", "Config file (compat)", kText, kCompat, nullptr},
    {kSwitch, "q", "quiet", "If is present, skarpel will not log messages on screen", kNone, 0,
     nullptr},
    {kSwitch, "v", "version", "Display version", kNone, 0, nullptr},
    {kSwitch, "h", "help", "Display help", kNone, kHelp, nullptr},
    // The configuration file's table starts here (SKARPEL_CONFIG_FILE_FIRST_ROW).
    {kLine, "", "", "\nGeneral :", kNone, 0, nullptr},
    {kOption, "l", "log", "Log file", kText, 0, nullptr},
    {kOption, "", "log-file", "Log file (compat)", kText, kCompat, nullptr},
    {kSwitch, "", "log-append", "Append to log file", kNone, 0, nullptr},
    {kSwitch, "", "log-rotate", "Rotate the log files", kNone, 0, nullptr},
    {kOption, "", "log-template", "Log template", kText, 0, nullptr},
    {kSwitch, "", "show-progress", "Show download progress", kNone, 0, nullptr},
    {kLine, "", "", "\nSkarpel :", kNone, 0, nullptr},
    {kOption, "", "platform",
     "The platform for which the archive is created: freebsd_v62, linux_glibc22, "
     "linux_glibc22_s390, openbsd_v39, solaris_sparc, solaris_sparc64_v8, linux_glibc24_x86_64, "
     "macosx_x86_32, macosx_x86_64, win32, win64, win_kx13",
     kText, 0, nullptr},
    {kLine, "", "", "\nUpdate :", kNone, 0, nullptr},
    {kOption, "i", "install-dir", "Install dir", kText, 0, nullptr},
    {kOption, "", "install-path", "Install dir (compat)", kText, kCompat, nullptr},
    {kOption, "t", "temp-dir", "Temp directory", kText, 0, nullptr},
    {kOption, "", "master-file", "Master idx", kText, 0, nullptr},
    {kOption, "", "masteridx", "Master idx (compat)", kText, kCompat, nullptr},
    {kOption, "", "peak-handling-srvs", "Peak handling update servers", kText, 0, nullptr},
    {kOption, "", "ipv4-peak-server-limit", "Ipv4 peak server limit", kInteger, 0, nullptr},
    {kOption, "", "ipv6-peak-server-limit", "Ipv6 peak server limit", kInteger, 0, nullptr},
    {kOption, "", "internet-protocol", "Internet protocol: auto, ipv4, ipv6", kText, 0, nullptr},
    {kSwitch, "", "no-deltaupdate", "Do not use delta update", kNone, 0, nullptr},
    {kSwitch, "", "no-signature-check", "Do not check if the files are signed", kNone, 0, nullptr},
    {kLine, "", "", "\nInternet update :", kNone, 0, nullptr},
    {kOption, "", "internet-srvs",
     "Internet update servers (for local directories, only absolute paths are accepted)", kText, 0,
     nullptr},
    {kOption, "", "defaultsrv",
     "Internet update servers (for local directories, only absolute paths are accepted) (compat)",
     kText, kCompat, nullptr},
    {kLine, "", "", "\nNetwork :", kNone, 0, nullptr},
    {kSwitch, "", "system-proxy", "Use proxy from system", kNone, 0, nullptr},
    {kSwitch, "", "usesystemproxysettings", "Use proxy from system (compat)", kNone, kCompat,
     nullptr},
    {kOption, "", "proxy-host", "Proxy server", kText, 0, nullptr},
    {kOption, "", "proxy-server", "Proxy server (compat)", kText, kCompat, nullptr},
    {kOption, "", "proxy-port", "Proxy port", kInteger, 0, nullptr},
    {kOption, "", "proxy-username", "Proxy username", kText, 0, nullptr},
    {kOption, "", "proxy-password", "Proxy password", kText, 0, nullptr},
    {kOption, "", "proxy-userpass", "Proxy password (compat)", kText, kCompat, nullptr},
    {kOption, "", "username", "Username", kText, 0, nullptr},
    {kOption, "", "share-username", "Username (compat)", kText, kCompat, nullptr},
    {kOption, "", "password", "Password", kText, 0, nullptr},
    {kOption, "", "share-userpass", "Password (compat)", kText, kCompat, nullptr},
    {kOption, "", "update-auth-type", "Authentication type: basic, digest, ntlm, any", kText, 0,
     nullptr},
    {kOption, "", "retries", "Number of retries", kInteger, 0, nullptr},
    {kOption, "", "retry-timeout", "Timeout between retries", kInteger, 0, nullptr},
    {kOption, "", "timeout", "Timeout between retries (compat)", kInteger, kCompat, nullptr},
    {kOption, "", "connect-timeout", "Timeout for connect", kInteger, 0, nullptr},
    {kOption, "", "receive-timeout", "Timeout for receiving data", kInteger, 0, nullptr},
    {kSwitch, "x", "xvdf", "The next generation engine skarpel. Excludes \"--nvdf\"", kNone, 0,
     nullptr},
    {kSwitch, "", "nvdf", "Default engine skarpel. Excludes \"--xvdf\"", kNone, 0, nullptr},
    {CMDLINE_KIND_END, "", "", "", kNone, 0, nullptr},
};

const CmdLineDescRow* const g_SkarpelConfigFileOptions =
    &g_SkarpelCmdLineOptions[SKARPEL_CONFIG_FILE_FIRST_ROW];

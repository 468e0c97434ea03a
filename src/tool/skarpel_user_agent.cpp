// The user-agent text.
#include "tool/skarpel_user_agent.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "base/kx_no_memory.h"
#include "common/os_checker.h"
#include "common/path_util.h"
#include "common/text_util.h"
#include "logging/kxmres_wrap.h"
#include "logging/logger_wrap.h"
#include "tool/skarpel_data.h"

namespace {

// The id of the message whose text fills position 3 of the agent text.
constexpr int kMessageToolName = 2000;
constexpr const char* kPrefix = "@NEPO@1.0;Kestrix-Skarpel/";
// Only a hardware address of exactly this many bytes is accepted, which makes the address text 12
// hexadecimal digits.
constexpr size_t kMacBytes = 6;

// Positions (counted from 1) of the values.
constexpr size_t kInfoFileName = 2;
constexpr size_t kToolName = 3;
constexpr size_t kOsName = 6;
constexpr size_t kOsDetails = 7;
constexpr size_t kLocale = 8;
constexpr size_t kHardware = 9;
constexpr size_t kLocaleAgain = 11;

// Maps a position counted from 1 to the array index, so position 2 is values[1]; callers pass only
// the position constants above, which all lie in 1..12.
KX_string& at(SkarpelUserAgent* agent, size_t position) { return agent->values[position - 1]; }

// An unset variable and one set to "" both give null, so the locale lookup moves on to the next
// variable instead of stopping at an empty one.
const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Two digits per byte with a leading zero, so the bytes 0x0A and 0xFF give "0AFF"; the digits
// buffer holds two characters and the terminator.
std::string upper_hex(const unsigned char* bytes, size_t count) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// Gives "" when the file cannot be opened or is empty; getline drops the newline and the loop
// strips any other trailing whitespace, such as a carriage return.
std::string first_line_of(const char* path) {
    std::ifstream file(path);
    std::string line;
    if (file) std::getline(file, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

}  // namespace

KX_string SkarpelUserAgentInfoFileName(const KX_string& info_file_path) {
    KX_string name;
    PathGetLast(&name, info_file_path, '/');
    const uint32_t dot = KX_string_find_char(name, 0, '.');
    // The cut is made only when a dot follows at least one character, so "os.info" becomes "OS"
    // while ".info" becomes ".INFO".
    if (dot != KX_STRING_INVALID_INDEX && dot > 0) name = KX_string_get_left(name, dot);
    return KX_string_to_upper(name);
}

KX_string SkarpelUserAgentLocale() {
    const char* value = environment("LC_ALL");
    if (value == nullptr) value = environment("LC_CTYPE");
    if (value == nullptr) value = std::getenv("LANG");
    if (value == nullptr) return KX_string();
    std::string cleaned;
    for (const char* ch = value; *ch != '\0'; ++ch) {
        const auto byte = static_cast<unsigned char>(*ch);
        // Control bytes, DEL and ";", "(" and ")" are dropped and the rest is upper-cased, so
        // "en_US.UTF-8" becomes "EN_US.UTF-8".
        if (byte < 0x20 || byte == 0x7f || *ch == ';' || *ch == '(' || *ch == ')') continue;
        cleaned += static_cast<char>(std::toupper(byte));
    }
    return KX_string::from(cleaned);
}

std::string SkarpelHardwareDigest(const std::string& address_text, const std::string& machine_id) {
    // With no key or no address there is nothing to digest, and position 9 stays empty.
    if (machine_id.empty() || address_text.empty()) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // MD5 yields 16 bytes, so length comes back as 16 and the text is 32 digits; a null return
    // from HMAC is the failure case.
    if (HMAC(EVP_md5(), machine_id.data(), static_cast<int>(machine_id.size()),
             reinterpret_cast<const unsigned char*>(address_text.data()), address_text.size(),
             digest, &length) == nullptr) {
        return {};
    }
    return upper_hex(digest, length);
}

std::string SkarpelHardwareAddressText() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::string text;
    // The loop ends at the first accepted entry because it tests text.empty(), so the order of the
    // getifaddrs list decides which interface is used.
    for (const ifaddrs* entry = list; entry != nullptr && text.empty(); entry = entry->ifa_next) {
        // Only AF_PACKET entries carry a link-layer address in a sockaddr_ll; the IPv4 and IPv6
        // entries of the same interface are passed over.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != kMacBytes) continue;
        text = upper_hex(link->sll_addr, kMacBytes);
    }
    ::freeifaddrs(list);
    return text;
}

std::string SkarpelMachineId() {
    std::string id = first_line_of("/etc/machine-id");
    if (id.empty()) id = first_line_of("/var/lib/dbus/machine-id");
    return id;
}

KX_string SkarpelUserAgentText(const SkarpelUserAgent& agent) {
    // The text has the form prefix, version, " (", the twelve values joined by "; ", then ")"; an
    // empty value still gets its separator, so there are 11 separators.
    std::string text = kPrefix;
    text += SKARPEL_VERSION;
    text += " (";
    for (size_t i = 0; i < agent.values.size(); ++i) {
        if (i > 0) text += "; ";
        text += agent.values[i].view();
    }
    text += ")";
    return KX_string::from(text);
}

int SkarpelUserAgentInit(SkarpelData* data, SkarpelUserAgent** out) {
    if (out == nullptr) return 22;
    // The guard's fallback for a failed allocation: it prints the message and returns ENOMEM.
    const auto no_memory = [] {
        std::fputs("Not enough memory\n", stderr);
        return ENOMEM;
    };
    return KX_guard_no_memory(no_memory, [&] {
        auto agent = std::make_unique<SkarpelUserAgent>();
        KxmresWrapGetMessage(loggerWrapCtx.messageResource.get(), &at(agent.get(), kToolName),
                             kMessageToolName, nullptr);
        at(agent.get(), kInfoFileName) = SkarpelUserAgentInfoFileName(data->infoFilePath);
        UpdcomOsCheckerGetUserAgentOsAndOsInfo(&at(agent.get(), kOsName),
                                               &at(agent.get(), kOsDetails));
        at(agent.get(), kLocale) = SkarpelUserAgentLocale();
        // Position 11 copies position 8, so both hold the same locale.
        at(agent.get(), kLocaleAgain) = at(agent.get(), kLocale);
        at(agent.get(), kHardware) = KX_string::from(
            SkarpelHardwareDigest(SkarpelHardwareAddressText(), SkarpelMachineId()));
        *out = agent.release();
        return 0;
    });
}

int SkarpelUserAgentSetString(SkarpelData* data, SkarpelUserAgent* agent) {
    if (data == nullptr || agent == nullptr) return 22;
    // A user agent already present in the settings is kept, and the text is not built at all.
    if (data->update.userAgent != nullptr) return 0;
    return UpdcomUtilsConvKXstringToTchar(&data->update.userAgent, SkarpelUserAgentText(*agent));
}

int SkarpelUserAgentUninit(SkarpelUserAgent** agent) {
    if (agent == nullptr || *agent == nullptr) return 22;
    // The record is deleted when owner leaves scope; the caller's pointer is nulled, so a second
    // call returns 22.
    const std::unique_ptr<SkarpelUserAgent> owner(*agent);
    *agent = nullptr;
    return 0;
}

const KX_string& SkarpelUserAgentOsName(const SkarpelUserAgent& agent) {
    return agent.values[kOsName - 1];
}
const KX_string& SkarpelUserAgentOsDetails(const SkarpelUserAgent& agent) {
    return agent.values[kOsDetails - 1];
}

// The user-agent text the engine sends with every HTTP request.
//
// "@NEPO@1.0;Kestrix-Skarpel/1.1.1.0 (" + twelve values separated by "; " + ")". The values, by
// position: 2 the platform's info-file name in upper case, 3 the text of message 2000, 6 and 7
// the operating system's name and details, 8 and 11 the locale, 9 a digest of a network hardware
// address; the others are empty.
#pragma once

#include <array>
#include <string>

#include "base/kx_string.h"

struct SkarpelData;

inline constexpr size_t SKARPEL_USER_AGENT_VALUES = 12;

struct SkarpelUserAgent {
    std::array<KX_string, SKARPEL_USER_AGENT_VALUES> values;  // values[0] is position 1
};

// Collects the values into a new record. 22 for a null out pointer; 12 ("Not enough memory" on
// standard error) when the record cannot be made. Values the system cannot give stay empty.
int SkarpelUserAgentInit(SkarpelData* data, SkarpelUserAgent** out);
// Stores the text in the engine settings unless a user agent is set there already. 0; 22 for null.
int SkarpelUserAgentSetString(SkarpelData* data, SkarpelUserAgent* agent);
// Releases the record and nulls the pointer. 0; 22 when there is none.
int SkarpelUserAgentUninit(SkarpelUserAgent** agent);

// The parts, for the start-up messages and for tests.
KX_string SkarpelUserAgentText(const SkarpelUserAgent& agent);
// Position 2: the last component of the info-file path, cut before its first "." (unless that is
// its first character), in upper case.
KX_string SkarpelUserAgentInfoFileName(const KX_string& info_file_path);
// The locale of the environment (LC_ALL, LC_CTYPE, then LANG), in upper case, without control
// characters and without ";", "(" and ")", which would break the header.
KX_string SkarpelUserAgentLocale();
// HMAC-MD5 of the address text (12 upper-case hexadecimal digits) keyed with the machine id, as
// 32 upper-case hexadecimal digits: stable per machine, and the address cannot be read back from
// it. Empty for an empty key.
std::string SkarpelHardwareDigest(const std::string& address_text, const std::string& machine_id);
// The first interface that is up, not a loopback and has a six-byte hardware address, as 12
// upper-case hexadecimal digits; empty when there is none.
std::string SkarpelHardwareAddressText();
// The machine's id (/etc/machine-id, else /var/lib/dbus/machine-id); empty when there is none.
std::string SkarpelMachineId();
// The operating system's name and details (message 2010).
const KX_string& SkarpelUserAgentOsName(const SkarpelUserAgent& agent);
const KX_string& SkarpelUserAgentOsDetails(const SkarpelUserAgent& agent);

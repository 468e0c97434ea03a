// Copying one file into the installation: through a temporary name beside the target, then group
// and permissions, then a rename, so that a target is never half written.
#pragma once

#include <string>

#include "common/update_log_sink.h"

// Permission bits of an index PROTECTION value: a decimal number whose hexadecimal digits read
// like the octal digits of a mode (1604 = 0x644 -> 0644). -1 when the text is not such a number.
int UpdateProtectionToMode(const char* protection);
// The PROTECTION value of a mode's permission bits (0644 -> 0x644 = 1604).
long UpdateModeToProtection(unsigned mode);

struct UpdateInstallCopy {
    std::string source;
    std::string target;
    // The GROUP value of the index (a number), empty when none; the PROTECTION value, empty when none.
    std::string group;
    std::string protection;
    // The directory the target must stay inside once links are resolved (empty: not checked).
    std::string confinedTo;
};

// Copies as described above; missing directories are made (0755). Nothing is done when source and
// target are one file. A failed change of group or permissions is logged (warning) and the copy
// stands. Failures: (error, `code`, message 9, directory, reason) or (error, `code`, message 102,
// source, target, reason), `code`.
int UpdateInstallCopyFile(const UpdateLogSink& log, const UpdateInstallCopy& copy, int code);

// The clock, host names and program name that log lines use.
#include "logging/kx_log_system.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "logging/kx_host_lookup.h"

namespace {
constexpr size_t kMaxHostName = 1023;
constexpr size_t kLookupBuffer = 8192;

// Returns false when time() fails or localtime_r cannot convert the time; the output is filled
// only on success.
bool system_local_time(std::tm* out) {
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) return false;
    return localtime_r(&now, out) != nullptr;
}

std::string system_host_name() {
    char name[kMaxHostName + 1] = {};
    // gethostname is given one byte less than the zero-filled buffer, so the name stays terminated
    // even when the system truncates it without a terminator.
    if (gethostname(name, kMaxHostName) != 0) return {};
    return name;
}

std::string system_full_host_name() {
    std::string name = system_host_name();
    // A name that already holds a '.' is taken as fully qualified and the resolver is skipped; an
    // empty name is returned unchanged.
    if (name.empty() || name.find('.') != std::string::npos) return name;
    struct hostent host {};
    struct hostent* result = nullptr;
    int resolver_error = 0;
    char buffer[kLookupBuffer];
    if (KX_gethostbyname_r(name.c_str(), &host, buffer, sizeof buffer, &result,
                           &resolver_error) == 0 &&
        result != nullptr && result->h_name != nullptr) {
        // When the lookup fails, the short name is kept; a resolved name is cut to 1023 bytes.
        name.assign(result->h_name, strnlen(result->h_name, kMaxHostName));
    }
    return name;
}

std::string system_program_name() {
    // program_invocation_name is the GNU C library's copy of the name the program was started
    // with.
    const char* name = program_invocation_name;
    return name != nullptr ? name : "";
}

KX_LogSystem& current() {
    // Built on first use, so the defaults exist before any Set or Get call.
    static KX_LogSystem system = KX_LogSystem_Default();
    return system;
}
}  // namespace

namespace {
// The host names are looked up once per process: every log line shows them, and a lookup asks
// the resolver.
std::string cached_host_name() {
    static const std::string name = system_host_name();
    return name;
}

std::string cached_full_host_name() {
    static const std::string name = system_full_host_name();
    return name;
}
}  // namespace

KX_LogSystem KX_LogSystem_Default() {
    return KX_LogSystem{system_local_time, cached_host_name, cached_full_host_name,
                        system_program_name};
}

void KX_LogSystem_Set(const KX_LogSystem& system) {
    // Starting from the defaults means a member left empty restores the system's source rather
    // than keeping an earlier override.
    KX_LogSystem merged = KX_LogSystem_Default();
    if (system.local_time) merged.local_time = system.local_time;
    if (system.host_name) merged.host_name = system.host_name;
    if (system.full_host_name) merged.full_host_name = system.full_host_name;
    if (system.program_name) merged.program_name = system.program_name;
    current() = std::move(merged);
}

void KX_LogSystem_Reset() { current() = KX_LogSystem_Default(); }

const KX_LogSystem& KX_LogSystem_Get() { return current(); }

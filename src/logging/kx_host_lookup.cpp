/*
 * Checks every argument, clears both outputs, then runs the system's reentrant gethostbyname_r and
 * turns its outcome into this program's error numbers.
 */
#include "logging/kx_host_lookup.h"

#include <cerrno>

int KX_gethostbyname_r(const char* name, struct hostent* host, char* buffer, size_t buffer_size,
                       struct hostent** result, int* resolver_error) {
    if (name == nullptr || name[0] == '\0' || host == nullptr || buffer == nullptr ||
        result == nullptr || resolver_error == nullptr) {
        return EINVAL;
    }
    *result = nullptr;
    *resolver_error = 0;
    const int status = gethostbyname_r(name, host, buffer, buffer_size, result, resolver_error);
    if (status == ERANGE) return 34;
    // A zero status with no result also counts as a failure; for example, resolver error 2 gives
    // 720002.
    if (status != 0 || *result == nullptr) return KX_RESOLVER_ERROR_BASE + *resolver_error;
    return 0;
}

// Reentrant host lookup used for the FULLHOST log variable.
#pragma once

#include <netdb.h>

#include <cstddef>

// Offset added to the resolver's error number.
inline constexpr int KX_RESOLVER_ERROR_BASE = 720000;

// Looks the name up with the system's reentrant lookup. 0 on success; 22 for a null or empty name
// or a null output; 34 when the buffer is too small; KX_RESOLVER_ERROR_BASE + the resolver error
// when the lookup fails or finds nothing.
int KX_gethostbyname_r(const char* name, struct hostent* host, char* buffer, size_t buffer_size,
                       struct hostent** result, int* resolver_error);

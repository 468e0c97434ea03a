// The two built-in public keys of the signature checks.
//
// Both are 2048-bit RSA moduli stored as 256 big-endian bytes; the public exponent is 65537. Their
// values are embedded at build time (see CMakeLists.txt): a product build names the maker's public
// keys, any other build embeds key pairs of its own.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t KXSIGN_KEY_SIZE = 256;
inline constexpr unsigned KXSIGN_KEY_BITS = 2048;

// The release key: verifies 'P' entries when the caller supplies no key of its own.
extern const uint8_t KXSIGN_ReleaseKey[KXSIGN_KEY_SIZE];

// The second key: verifies 'D' entries and opens the older trailer.
extern const uint8_t ST_pub[KXSIGN_KEY_SIZE];

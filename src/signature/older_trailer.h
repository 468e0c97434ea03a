// The older trailer signature: a 256-byte RSA block followed by 'B', or its 512 hexadecimal
// digits followed by 'T', at the very end of a file, opened with the second key (ST_pub).
//
// Plaintext fields: 4..19 the sample digest, 20..23 the full file size (32-bit little-endian,
// scrambled with ST_Crypt from its fixed seed), 32..47 the MD5 of the file without its trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t ST_TRAILER_BINARY_SIZE = 257;  // block + 'B'
inline constexpr std::size_t ST_TRAILER_TEXT_SIZE = 513;    // digits + 'T'
inline constexpr std::size_t ST_PLAIN_SAMPLE_DIGEST_OFFSET = 4;
inline constexpr std::size_t ST_PLAIN_FILE_SIZE_OFFSET = 20;
inline constexpr std::size_t ST_PLAIN_MD5_OFFSET = 32;
inline constexpr std::size_t ST_PAYLOAD_SIZE = 48;

// Result codes of the two checks.
enum : int {
    ST_OK = 0,
    ST_READ_FAILED = 1,        // empty file, unreadable trailer, no memory while reading
    ST_FILE_MISSING = 2,
    ST_CANNOT_OPEN = 3,
    ST_NO_MEMORY = 4,
    ST_NOT_SIGNED = 5,         // no trailer, or the trailer does not match
    ST_DIGEST_FAILED = 7,
};

// Full check: either form, file size and MD5 of the file without the trailer. The system error
// number of a failed call is stored through `system_error`.
int AppSelftTestA(const char* path, int* system_error, void* reserved);
// Short check: the 'B' form only, file size and sample digest.
int AppSelfTestKernel(const char* path, int* system_error);
// 0 when the older trailer verifies (short or full check), else that check's code.
int IsMakeApp2Signed(const char* path, void* reserved, bool short_check);
// Cuts a trailer off the file, only when the full check verifies it. True when it was cut.
bool RemoveMakeApp2Signature(const char* path, void* reserved);

// Releases whichever of the check's resources are set and clears them.
void ST_FreeRessources(std::vector<uint8_t>* buffer, std::vector<uint8_t>* record, int* fd);

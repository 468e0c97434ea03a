// Checking a file against its signature frame, with the older trailer as a fallback.
//
// Every check reports through `code` (see KxSignCode) and returns true only when the file passed.
// The file kind is handed through to the entry choice; kinds 1 and 2 enable the older-trailer
// fallback (the update engine passes 2).
#pragma once

#include "signature/signature_frame.h"
#include "signature/file_access.h"

#include <cstdint>

enum KxSignCode : uint32_t {
    KXSIGN_FILE_MISSING = 1,
    KXSIGN_CANNOT_OPEN = 2,         // with a true result: accepted through the older trailer
    KXSIGN_NO_MEMORY = 3,           // with a true result: accepted through the signature frame
    KXSIGN_INVALID_ARGUMENT = 4,
    KXSIGN_BAD_EXECUTABLE_HEADER = 5,
    KXSIGN_NO_FRAME = 7,
    KXSIGN_MALFORMED_FRAME = 8,
    KXSIGN_MODIFIED = 9,
    KXSIGN_NO_RSA_ENTRY = 10,
    KXSIGN_SECOND_KEY = 11,
    KXSIGN_READ_ERROR = 13,
};
inline constexpr uint32_t KXSIGN_ACCEPTED_BY_TRAILER = KXSIGN_CANNOT_OPEN;
inline constexpr uint32_t KXSIGN_ACCEPTED_BY_FRAME = KXSIGN_NO_MEMORY;

// Full check: the signature frame with MD5 and SHA-256 of all signed content; for kinds 1 and 2
// the full older trailer when the frame does not verify. `key` verifies 'P' entries.
bool KXSIGN_IsNotModifiedMorvaneFile_CustompublicKeyA(const char* path, uint32_t* code,
                                                      int file_kind, const uint8_t* key,
                                                      uint32_t key_size, void* reserved);
// The same with the built-in release key.
bool KXSIGN_IsNotModifiedMorvaneFileA(const char* path, uint32_t* code, int file_kind,
                                      void* reserved);

// Short check: the length and the short digest only; the short older trailer as the fallback.
bool KXSIGN_IsMorvaneFile_CustompublicKeyA(const char* path, uint32_t* code, int file_kind,
                                           const uint8_t* key, uint32_t key_size, void* reserved);
bool KXSIGN_IsMorvaneFileA(const char* path, uint32_t* code, int file_kind, void* reserved);

// The core of the four checks: true when the signature frame verifies with code 3. A valid
// signature made with the second key gives false with code 11. An executable whose certificate
// table is followed by signed content gives 9: the table's directory entry is not signed, so such
// a table could hide bytes inserted anywhere in the file.
bool IsKXSignSigned(const char* path, uint32_t* code, int file_kind, const uint8_t* key,
                    uint32_t key_size, bool short_check, void* reserved);

// What one check holds while it runs.
struct SignatureCheckResources {
    KX_unique_fd file;
    SignatureRegionList regions;
    SignatureMainFrame frame;
};

// Closes the file and frees the lists of one check.
void CleanUp(SignatureCheckResources* resources);

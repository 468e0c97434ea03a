// Checking a file against its signature frame, with the older trailer as a fallback.
//
// Every check reports through `code` (see signature_codes.h) and returns true only when the file
// passed. The file kind is handed through to the entry choice; kinds 1 and 2 enable the
// older-trailer fallback (the update engine passes 2).
#pragma once

#include <cstdint>

#include "signature/file_access.h"
#include "signature/signature_codes.h"
#include "signature/signature_frame.h"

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

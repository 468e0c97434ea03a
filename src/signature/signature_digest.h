// The length and digests of a file's signed content, and their comparison with a signed record.
#pragma once

#include "signature/signature_frame.h"

#include <cstdint>

// Computes the record of the file as it is now: the signed length and, for KXSIGN_DIGESTS_FULL,
// the MD5 and SHA-256 of all signed content (read once, both digests fed together), for
// KXSIGN_DIGESTS_SHORT the MD5 of the signed bytes among the first 4,096. False with code 13 (read
// error), 3 (no memory) or 4 (null arguments, unknown digest set).
bool ComputeSignature(SignatureRecord* computed, int fd, uint64_t file_size,
                      const SignatureRegionList& regions, int digest_set, uint32_t* code,
                      void* reserved);

// True when the lengths and the digests of the set agree; code 9 when they differ, 4 for null
// arguments.
bool CompareSignatures(const SignatureRecord* computed, const SignatureRecord* decrypted,
                       int digest_set, uint32_t* code);

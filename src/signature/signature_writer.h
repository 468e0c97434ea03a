// Appending signatures to files: the signature frame and the older trailer. Used by the signer
// tool, tests and benchmarks to make signed files; nothing in the update path signs.
#pragma once

#include "signature/signature_frame.h"
#include "signature/signing_key.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FrameEntryRequest {
    char key_id = KXSIGN_KEY_RELEASE;   // 'P' or 'D'
    const SigningKey* key = nullptr;    // signs this entry's record
};

struct FrameRequest {
    char form = KXSIGN_FORM_BINARY;     // 'B' or 'T'
    uint32_t leading_padding = 0;       // zero bytes between the content and the frame, <= 32
    // Zero bytes after the trailer marker, <= 32; none: as many as make the file size a multiple
    // of 16.
    std::optional<uint32_t> trailing_padding;
    std::vector<FrameEntryRequest> entries;  // 1 to 255
};

// Appends a signature frame that signs the file's current content (with the regions of an "MZ"
// executable left out). False with a message when the request or the file is unusable; the file
// is then unchanged.
bool AppendSignatureFrame(const char* path, const FrameRequest& request, std::string* error);

// Appends an older trailer ('B': the block and 'B'; 'T': 512 hexadecimal digits and 'T') made with
// `key`, which must be the pair of the second key for the trailer to verify.
bool AppendOlderTrailer(const char* path, char form, const SigningKey& key, std::string* error);

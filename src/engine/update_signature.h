// The signature check of fetched files: the maker's signature frame, mapped to the engine's
// states and codes.
#pragma once

#include <cstdint>

#include "common/update_log_sink.h"

// States of UpdcomKxsignIsNotModifiedMorvaneFile.
inline constexpr int UPDATE_SIGNATURE_MODIFIED = 0;     // the signed content was changed
inline constexpr int UPDATE_SIGNATURE_MALFORMED = 1;    // the frame cannot be read
inline constexpr int UPDATE_SIGNATURE_FAILED = 2;       // no frame, no key, unreadable file ...
inline constexpr int UPDATE_SIGNATURE_SECOND_KEY = 3;   // signed with the second key
inline constexpr int UPDATE_SIGNATURE_VERIFIED = 4;

// Checks `path` with the verifier in the update engine's mode and maps its answer to a state in
// *state. Returns the verifier's detail code.
int UpdcomKxsignIsNotModifiedMorvaneFile(const char* path, int* state);

// 0 when the file is verified; signed with the second key it passes too, with the warning
// (warning, 0, message 110, path). Every other state fails with (error, 560, message 109, path)
// and 560.
int UpdateHelperCheckFileSignature(const char* path, const UpdateLogSink& log);

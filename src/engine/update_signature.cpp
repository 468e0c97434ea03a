/*
 * Runs the signature verifier on a file in the update-file mode and maps its answer to one of the
 * engine's signature states, then to a pass or fail. A verified file passes. A file signed with
 * the second key passes with a logged warning. Every other state is logged as an error and fails
 * with UPDATE_ERR_SIGNATURE.
 */
#include "engine/update_signature.h"

#include "common/update_codes.h"
#include "signature/signature_check.h"

namespace {
// The verifier's mode for update files: the older trailer is accepted as a fallback.
constexpr int kUpdateFileKind = 2;
}  // namespace

int UpdcomKxsignIsNotModifiedMorvaneFile(const char* path, int* state) {
    uint32_t code = 0;
    const bool verified = KXSIGN_IsNotModifiedMorvaneFileA(path, &code, kUpdateFileKind, nullptr);
    // A positive answer from the verifier wins whatever detail code it set. Detail codes not
    // matched below all become UPDATE_SIGNATURE_FAILED.
    if (verified) {
        *state = UPDATE_SIGNATURE_VERIFIED;
    } else if (code == KXSIGN_MALFORMED_FRAME) {
        *state = UPDATE_SIGNATURE_MALFORMED;
    } else if (code == KXSIGN_MODIFIED) {
        *state = UPDATE_SIGNATURE_MODIFIED;
    } else if (code == KXSIGN_SECOND_KEY) {
        *state = UPDATE_SIGNATURE_SECOND_KEY;
    } else {
        *state = UPDATE_SIGNATURE_FAILED;
    }
    // The detail code is returned for every state, including a verified one.
    return static_cast<int>(code);
}

int UpdateHelperCheckFileSignature(const char* path, const UpdateLogSink& log) {
    int state = UPDATE_SIGNATURE_FAILED;
    // The detail code is dropped here; only the state decides. The state starts as FAILED, and the
    // mapper sets it on every path.
    UpdcomKxsignIsNotModifiedMorvaneFile(path, &state);
    if (state == UPDATE_SIGNATURE_VERIFIED) return UPDATE_OK;
    if (state == UPDATE_SIGNATURE_SECOND_KEY) {
        log.log(UPDATE_LOG_WARNING, UPDATE_OK, 110, {path});
        return UPDATE_OK;
    }
    log.log(UPDATE_LOG_ERROR, UPDATE_ERR_SIGNATURE, 109, {path});
    return UPDATE_ERR_SIGNATURE;
}

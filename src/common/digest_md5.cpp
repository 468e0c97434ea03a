// MD5 over OpenSSL's EVP digest.
#include "common/digest_md5.h"

bool md5_init(md5_state_t* state) {
    if (state == nullptr) return false;
    // A context left from an earlier init is reused and initialised again rather than replaced.
    if (!state->ctx) state->ctx.reset(EVP_MD_CTX_new());
    if (!state->ctx) return false;
    return EVP_DigestInit_ex(state->ctx.get(), EVP_md5(), nullptr) == 1;
}

bool md5_append(md5_state_t* state, const md5_byte_t* data, std::size_t nbytes) {
    if (state == nullptr || !state->ctx) return false;
    // A zero-length append succeeds even with null data.
    if (nbytes == 0) return true;
    if (data == nullptr) return false;
    return EVP_DigestUpdate(state->ctx.get(), data, nbytes) == 1;
}

bool md5_finish(md5_state_t* state, md5_byte_t digest[MD5_DIGEST_BYTES]) {
    if (state == nullptr || !state->ctx || digest == nullptr) return false;
    unsigned int written = 0;
    // Success needs both the library's success and exactly MD5_DIGEST_BYTES written.
    return EVP_DigestFinal_ex(state->ctx.get(), digest, &written) == 1 &&
           written == MD5_DIGEST_BYTES;
}

// MD5 (RFC 1321) behind the classic md5_init / md5_append / md5_finish calls.
//
// The routines are thin wrappers over OpenSSL's EVP digest. A state owns its OpenSSL context and
// frees it when it goes away; md5_init may be called again on a used state to start afresh.
#pragma once

#include <cstddef>

#include "common/openssl_handles.h"

using md5_byte_t = unsigned char;

struct md5_state_t {
    UniqueEvpMdContext ctx;
};

inline constexpr std::size_t MD5_DIGEST_BYTES = 16;

// Starts a digest; false when OpenSSL cannot make or set up its context.
bool md5_init(md5_state_t* state);
// Adds nbytes bytes; false for a state that was not started or when OpenSSL refuses.
bool md5_append(md5_state_t* state, const md5_byte_t* data, std::size_t nbytes);
// Writes the 16 digest bytes; false for a state that was not started. The state must be started
// again before it is used once more.
bool md5_finish(md5_state_t* state, md5_byte_t digest[MD5_DIGEST_BYTES]);

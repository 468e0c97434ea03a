#include "engine/update_openssl.h"

#include <openssl/ssl.h>

#include <atomic>

#include "common/update_codes.h"

namespace {
std::atomic<bool> g_openssl_ready{false};
}

int UpdateOpensslInit() {
    // OpenSSL 3 needs no locking callbacks; its own initialisation is thread-safe and idempotent.
    const uint64_t options = OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS;
    if (OPENSSL_init_ssl(options, nullptr) != 1) return UPDATE_ERR_TRANSFER_INIT;
    g_openssl_ready = true;
    return UPDATE_OK;
}

void UpdateOpensslUninit() {
    // The library releases its state when the process ends; nothing is torn down early, so a
    // transfer still running in another library user cannot lose its TLS state.
    g_openssl_ready = false;
}

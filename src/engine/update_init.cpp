/*
 * Starts and stops the engine's process-wide libraries: the base library, then curl's global
 * state, then OpenSSL. A single atomic flag records success. A failed start leaves the flag false,
 * so a later call tries again, and an OpenSSL failure releases curl before returning. Uninit
 * undoes the steps in reverse order, and only after a successful init.
 */
#include <curl/curl.h>

#include <atomic>
#include <cstdint>

#include "base/kx_init.h"
#include "engine/update.h"
#include "engine/update_openssl.h"

namespace {
std::atomic<bool> g_inited{false};
}

int UpdateInit() { return UpdateAppInit(0, nullptr, nullptr, nullptr); }

int UpdateAppInit(int flags, int* argc, const char* const** argv, const char* const** env) {
    // A second init is a no-op, so its flags and arguments are ignored.
    if (g_inited) return UPDATE_OK;
    // The flags are widened with their sign, as the base library expects 64 bits.
    const auto wide_flags = static_cast<uint64_t>(static_cast<int64_t>(flags));
    const int started = KX_app_initialize(wide_flags, argc, argv, env);
    if (started != 0) return started;
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return UPDATE_ERR_TRANSFER_INIT;
    if (UpdateOpensslInit() != UPDATE_OK) {
        curl_global_cleanup();
        return UPDATE_ERR_TRANSFER_INIT;
    }
    g_inited = true;
    return UPDATE_OK;
}

int UpdateUninit() {
    if (!g_inited) return UPDATE_OK;
    UpdateOpensslUninit();
    curl_global_cleanup();
    // The base library is terminated only if it still reports itself initialized.
    if (KX_is_inited()) KX_terminate();
    g_inited = false;
    return UPDATE_OK;
}

bool UpdateIsInited() { return g_inited; }

const char* UpdateGetVersion() { return UPDATE_VERSION; }

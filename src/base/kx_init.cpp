// Start and end of the base library.
#include "base/kx_init.h"

#include <atomic>

namespace {

std::atomic<bool> g_started{false};
std::atomic<uint64_t> g_flags{0};

}  // namespace

int KX_app_initialize(uint64_t flags, int* /*argc*/, const char* const** /*argv*/,
                      const char* const** /*env*/) {
    // A second start returns 0 without touching the flags, so the first caller's flags stay in
    // force until KX_terminate.
    if (g_started.load()) return 0;
    g_flags.store(flags);
    g_started.store(true);
    return 0;
}

int KX_initialize(uint64_t flags) { return KX_app_initialize(flags, nullptr, nullptr, nullptr); }

void KX_terminate() {
    g_started.store(false);
    g_flags.store(0);
}

bool KX_is_inited() { return g_started.load(); }

uint64_t KX_app_flags() { return g_flags.load(); }

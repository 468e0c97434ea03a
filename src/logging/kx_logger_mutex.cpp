// The process-wide logger mutex, for callers that serialise several loggers.
#include <memory>
#include <mutex>
#include <new>

#include "base/kx_no_memory.h"
#include "logging/kx_logger.h"

namespace {
std::mutex g_guard;  // protects the pointer below, not the logging
std::unique_ptr<std::mutex> g_logger_mutex;
}  // namespace

int KX_logger_init_mutex() {
    std::lock_guard lock(g_guard);
    // A second init keeps the existing mutex and returns 0.
    if (g_logger_mutex != nullptr) return 0;
    return KX_guard_no_memory(ENOMEM, [&] {
        g_logger_mutex = std::make_unique<std::mutex>();
        return 0;
    });
}

int KX_logger_destroy_mutex() {
    std::lock_guard lock(g_guard);
    g_logger_mutex.reset();
    return 0;
}

int KX_logger_acquire_mutex() {
    std::mutex* mutex = nullptr;
    {
        std::lock_guard lock(g_guard);
        // The pointer is read under g_guard, but the logger mutex is locked only after g_guard is
        // released, so waiting for it never blocks init or destroy.
        mutex = g_logger_mutex.get();
    }
    // Without init, acquiring does nothing and still returns 0.
    if (mutex != nullptr) mutex->lock();
    return 0;
}

int KX_logger_release_mutex() {
    std::mutex* mutex = nullptr;
    {
        std::lock_guard lock(g_guard);
        mutex = g_logger_mutex.get();
    }
    if (mutex != nullptr) mutex->unlock();
    return 0;
}

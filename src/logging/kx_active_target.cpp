// The process-wide active target and the logging shortcuts that use it.
#include <atomic>

#include "logging/kx_logger.h"

namespace {
// Atomic so that setting and reading the target from different threads is well defined; the
// pointer does not own the logger.
std::atomic<KX_Logger*> g_active_target{nullptr};

int log_to_active_target(uint32_t facility, int level, bool direct, const char* format,
                         va_list args) __attribute__((format(printf, 4, 0)));

int log_to_active_target(uint32_t facility, int level, bool direct, const char* format,
                         va_list args) {
    KX_Logger* target = g_active_target.load();
    // Without a target every message is dropped and 0 is returned.
    if (target == nullptr) return 0;
    // The direct path goes to DoLogDirect, every level shortcut to DoLog2.
    return direct ? target->DoLogDirect(facility, level, format, args)
                  : target->DoLog2(facility, level, format, args);
}
}  // namespace

// Returns the previous target, so a caller can put it back later.
KX_Logger* KX_Logger_SetActiveTarget(KX_Logger* logger) { return g_active_target.exchange(logger); }

KX_Logger* KX_Logger_GetActiveTarget() { return g_active_target.load(); }

// Each function made here logs at its fixed level, from 1 for KX_MessageLogF to 6 for
// KX_FatalLogF.
#define KX_DEFINE_LEVEL_LOG(name, level)                                              \
    int name(uint32_t facility, const char* format, ...) {                            \
        va_list args;                                                                 \
        va_start(args, format);                                                       \
        const int result = log_to_active_target(facility, level, false, format, args); \
        va_end(args);                                                                 \
        return result;                                                                \
    }

KX_DEFINE_LEVEL_LOG(KX_MessageLogF, 1)
KX_DEFINE_LEVEL_LOG(KX_InfoLogF, 2)
KX_DEFINE_LEVEL_LOG(KX_WarnLogF, 3)
KX_DEFINE_LEVEL_LOG(KX_AlertLogF, 4)
KX_DEFINE_LEVEL_LOG(KX_ErrLogF, 5)
KX_DEFINE_LEVEL_LOG(KX_FatalLogF, 6)

#undef KX_DEFINE_LEVEL_LOG

int KX_LogDirectF(uint32_t facility, int level, const char* format, ...) {
    // Same path as the shortcuts, but with the caller's level and the direct call.
    va_list args;
    va_start(args, format);
    const int result = log_to_active_target(facility, level, true, format, args);
    va_end(args);
    return result;
}

// The mutexed logger: one whole message of the inner logger at a time.
#include "logging/kx_mutexed_logger.h"

#include <cerrno>
#include <new>

#include "base/kx_no_memory.h"

// Forwards to the inner logger while holding *mutex_, which is own_mutex_ or the caller's mutex,
// so one message is formatted and written whole before another thread's starts. EINVAL when no
// inner logger has been set, as in a default-constructed object.
int KX_MutexedLogger::DoLog2(uint32_t facility, int message_level, const char* format,
                             va_list args) {
    if (inner_ == nullptr) return EINVAL;
    std::lock_guard lock(*mutex_);
    return inner_->DoLog2(facility, message_level, format, args);
}

// Same locking as DoLog2; the inner logger's result is returned unchanged.
int KX_MutexedLogger::DoLogDirect(uint32_t facility, int message_level, const char* format,
                                  va_list args) {
    if (inner_ == nullptr) return EINVAL;
    std::lock_guard lock(*mutex_);
    return inner_->DoLogDirect(facility, message_level, format, args);
}

int KX_MutexedLogger_InitConstructor(KX_MutexedLogger* logger, std::unique_ptr<KX_Logger> inner) {
    // Null arguments give EINVAL before the record is touched; an inner logger passed in is then
    // destroyed with the parameter.
    if (logger == nullptr || inner == nullptr) return EINVAL;
    KX_Logger_InitConstructor(logger);
    // Pointing mutex_ back at own_mutex_ matters when an existing object is set up again: a
    // caller's mutex from an earlier InitConstructor2 stops being used, and the assignment to
    // inner_ destroys any earlier inner logger.
    logger->mutex_ = &logger->own_mutex_;
    logger->inner_ = std::move(inner);
    return 0;
}

int KX_MutexedLogger_InitConstructor2(KX_MutexedLogger* logger, std::unique_ptr<KX_Logger> inner,
                                      std::mutex* mutex) {
    // The caller's mutex is not owned, so owns_mutex() is false afterwards.
    if (logger == nullptr || inner == nullptr || mutex == nullptr) return EINVAL;
    KX_Logger_InitConstructor(logger);
    logger->mutex_ = mutex;
    logger->inner_ = std::move(inner);
    return 0;
}

int KX_MutexedLogger_Constructor(std::unique_ptr<KX_MutexedLogger>* out,
                                 std::unique_ptr<KX_Logger> inner) {
    if (out == nullptr) return EINVAL;
    // *out is replaced only when initialisation returns 0, so on EINVAL (null inner) or ENOMEM the
    // old contents of *out stay and the new object is freed.
    return KX_guard_no_memory(ENOMEM, [&] {
        auto logger = std::make_unique<KX_MutexedLogger>();
        const int status = KX_MutexedLogger_InitConstructor(logger.get(), std::move(inner));
        if (status == 0) *out = std::move(logger);
        return status;
    });
}

int KX_MutexedLogger_Constructor2(std::unique_ptr<KX_MutexedLogger>* out,
                                  std::unique_ptr<KX_Logger> inner, std::mutex* mutex) {
    // Same as KX_MutexedLogger_Constructor; a null mutex gives EINVAL with *out untouched.
    if (out == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        auto logger = std::make_unique<KX_MutexedLogger>();
        const int status =
            KX_MutexedLogger_InitConstructor2(logger.get(), std::move(inner), mutex);
        if (status == 0) *out = std::move(logger);
        return status;
    });
}

// KX_MutexedLogger: serialises whole messages of an inner logger behind one mutex.
#pragma once

#include <memory>
#include <mutex>

#include "logging/kx_logger.h"

class KX_MutexedLogger : public KX_Logger {
public:
    KX_MutexedLogger() noexcept = default;

    int DoLog2(uint32_t facility, int level, const char* format, va_list args) override
        __attribute__((format(printf, 4, 0)));
    int DoLogDirect(uint32_t facility, int level, const char* format, va_list args) override
        __attribute__((format(printf, 4, 0)));

    KX_Logger* inner() const noexcept { return inner_.get(); }
    bool owns_mutex() const noexcept { return mutex_ == &own_mutex_; }

private:
    friend int KX_MutexedLogger_InitConstructor(KX_MutexedLogger*, std::unique_ptr<KX_Logger>);
    friend int KX_MutexedLogger_InitConstructor2(KX_MutexedLogger*, std::unique_ptr<KX_Logger>,
                                                 std::mutex*);

    std::mutex own_mutex_;
    std::mutex* mutex_ = &own_mutex_;
    std::unique_ptr<KX_Logger> inner_;
};

// With its own mutex; takes ownership of the inner logger. 22 for null arguments.
int KX_MutexedLogger_InitConstructor(KX_MutexedLogger* logger, std::unique_ptr<KX_Logger> inner);
// With the caller's mutex, which must outlive the logger.
int KX_MutexedLogger_InitConstructor2(KX_MutexedLogger* logger, std::unique_ptr<KX_Logger> inner,
                                      std::mutex* mutex);
int KX_MutexedLogger_Constructor(std::unique_ptr<KX_MutexedLogger>* out,
                                 std::unique_ptr<KX_Logger> inner);
int KX_MutexedLogger_Constructor2(std::unique_ptr<KX_MutexedLogger>* out,
                                  std::unique_ptr<KX_Logger> inner, std::mutex* mutex);

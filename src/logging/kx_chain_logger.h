// KX_ChainLogger: passes every message to a first and then a second logger.
#pragma once

#include <memory>

#include "logging/kx_logger.h"

class KX_ChainLogger : public KX_Logger {
public:
    KX_ChainLogger() noexcept = default;

    // The second logger sees the message only when the first returned 0.
    int DoLog2(uint32_t facility, int level, const char* format, va_list args) override
        __attribute__((format(printf, 4, 0)));
    int DoLogDirect(uint32_t facility, int level, const char* format, va_list args) override
        __attribute__((format(printf, 4, 0)));

    KX_Logger* first() const noexcept { return first_; }
    KX_Logger* second() const noexcept { return second_.get(); }

private:
    friend int KX_ChainLogger_InitConstructor(KX_ChainLogger*, std::unique_ptr<KX_Logger>,
                                              std::unique_ptr<KX_Logger>);
    friend int KX_ChainLogger_InitConstructor2(KX_ChainLogger*, std::unique_ptr<KX_Logger>);

    std::unique_ptr<KX_Logger> owned_first_;
    KX_Logger* first_ = nullptr;
    std::unique_ptr<KX_Logger> second_;
};

// The chain takes ownership of both loggers; 22 when either is null.
int KX_ChainLogger_InitConstructor(KX_ChainLogger* chain, std::unique_ptr<KX_Logger> first,
                                   std::unique_ptr<KX_Logger> second);
// The first logger is the current active target, which stays owned by whoever set it (the chain
// only refers to it); the chain owns the second. 22 when either is missing.
int KX_ChainLogger_InitConstructor2(KX_ChainLogger* chain, std::unique_ptr<KX_Logger> second);
int KX_ChainLogger_Constructor(std::unique_ptr<KX_ChainLogger>* out,
                               std::unique_ptr<KX_Logger> first,
                               std::unique_ptr<KX_Logger> second);
int KX_ChainLogger_Constructor2(std::unique_ptr<KX_ChainLogger>* out,
                                std::unique_ptr<KX_Logger> second);

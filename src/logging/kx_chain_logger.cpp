// The chain logger: first logger, then second.
#include "logging/kx_chain_logger.h"

#include <cerrno>
#include <new>

#include "base/kx_no_memory.h"

// The first logger gets a copy of the argument list, because using a va_list uses it up; the
// untouched original then goes to the second.
int KX_ChainLogger::DoLog2(uint32_t facility, int message_level, const char* format,
                           va_list args) {
    // A chain that was never initialised has no loggers and returns EINVAL.
    if (first_ == nullptr || second_ == nullptr) return EINVAL;
    va_list copy;
    va_copy(copy, args);
    const int first_result = first_->DoLog2(facility, message_level, format, copy);
    va_end(copy);
    // A failing first logger stops the message; its code is returned and the second never sees it.
    if (first_result != 0) return first_result;
    return second_->DoLog2(facility, message_level, format, args);
}

int KX_ChainLogger::DoLogDirect(uint32_t facility, int message_level, const char* format,
                                va_list args) {
    if (first_ == nullptr || second_ == nullptr) return EINVAL;
    va_list copy;
    va_copy(copy, args);
    const int first_result = first_->DoLogDirect(facility, message_level, format, copy);
    va_end(copy);
    if (first_result != 0) return first_result;
    return second_->DoLogDirect(facility, message_level, format, args);
}

int KX_ChainLogger_InitConstructor(KX_ChainLogger* chain, std::unique_ptr<KX_Logger> first,
                                   std::unique_ptr<KX_Logger> second) {
    if (chain == nullptr || first == nullptr || second == nullptr) return EINVAL;
    // The base is initialised before the members are set, so the loggers set here are not
    // disturbed by it.
    KX_Logger_InitConstructor(chain);
    chain->owned_first_ = std::move(first);
    // Both initialisers fill first_, so DoLog2 and DoLogDirect call through it whether the chain
    // owns the first logger or not.
    chain->first_ = chain->owned_first_.get();
    chain->second_ = std::move(second);
    return 0;
}

int KX_ChainLogger_InitConstructor2(KX_ChainLogger* chain, std::unique_ptr<KX_Logger> second) {
    KX_Logger* active = KX_Logger_GetActiveTarget();
    if (chain == nullptr || active == nullptr || second == nullptr) return EINVAL;
    KX_Logger_InitConstructor(chain);
    // Releases a first logger owned from an earlier initialisation; from here the chain only
    // refers to the active target, which must outlive its use by the chain.
    chain->owned_first_.reset();
    chain->first_ = active;
    chain->second_ = std::move(second);
    return 0;
}

int KX_ChainLogger_Constructor(std::unique_ptr<KX_ChainLogger>* out,
                               std::unique_ptr<KX_Logger> first,
                               std::unique_ptr<KX_Logger> second) {
    if (out == nullptr) return EINVAL;
    // Allocation and initialisation run inside KX_guard_no_memory, with ENOMEM as the code given
    // to it.
    return KX_guard_no_memory(ENOMEM, [&] {
        auto chain = std::make_unique<KX_ChainLogger>();
        const int status = KX_ChainLogger_InitConstructor(chain.get(), std::move(first),
                                                          std::move(second));
        // *out is set only on success; on failure the chain and the loggers moved into it are
        // destroyed, not handed back.
        if (status == 0) *out = std::move(chain);
        return status;
    });
}

int KX_ChainLogger_Constructor2(std::unique_ptr<KX_ChainLogger>* out,
                                std::unique_ptr<KX_Logger> second) {
    if (out == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        auto chain = std::make_unique<KX_ChainLogger>();
        const int status = KX_ChainLogger_InitConstructor2(chain.get(), std::move(second));
        // As in the two-logger form, *out is set only on success, and the second logger is
        // destroyed on failure.
        if (status == 0) *out = std::move(chain);
        return status;
    });
}

// Loggers of the standard streams, and the null logger.
#include "logging/kx_stream_loggers.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "base/kx_no_memory.h"
#include "base/kx_write_all.h"

namespace {
// Shared body of the allocating constructors: EINVAL for a null out, otherwise *out gets a new
// default-constructed logger and the old one is destroyed.
template <typename Logger>
int make_logger(std::unique_ptr<Logger>* out) {
    if (out == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        *out = std::make_unique<Logger>();
        return 0;
    });
}
}  // namespace

// Stopped in the derived destructor, while the object is still a KX_StreamLogger.
KX_StreamLogger::~KX_StreamLogger() { stop_background_writer(); }

int KX_StreamLogger::DoLogString(int, const KX_string& text) {
    // The level is ignored; the result of KX_write_all is returned as the logging result.
    return KX_write_all(fd_, text.c_str(), text.size());
}

KX_StdoutLogger::KX_StdoutLogger() noexcept : KX_StreamLogger(STDOUT_FILENO) {}

KX_StderrLogger::KX_StderrLogger() noexcept : KX_StreamLogger(STDERR_FILENO) {}

int KX_StdoutLogger_InitConstructor(KX_StdoutLogger* logger) {
    // Only the base record is reset; fd_ keeps the descriptor chosen by the constructor.
    return KX_Logger_InitConstructor(logger);
}

int KX_StderrLogger_InitConstructor(KX_StderrLogger* logger) {
    return KX_Logger_InitConstructor(logger);
}

int KX_NullLogger_InitConstructor(KX_NullLogger* logger) { return KX_Logger_InitConstructor(logger); }

int KX_StdoutLogger_Constructor(std::unique_ptr<KX_StdoutLogger>* out) { return make_logger(out); }

int KX_StderrLogger_Constructor(std::unique_ptr<KX_StderrLogger>* out) { return make_logger(out); }

int KX_NullLogger_Constructor(std::unique_ptr<KX_NullLogger>* out) { return make_logger(out); }

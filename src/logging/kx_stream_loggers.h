// Loggers that write to the standard streams, and the null logger.
#pragma once

#include <memory>

#include "logging/kx_logger.h"

// Writes every line to a file descriptor it does not own (standard output or standard error).
class KX_StreamLogger : public KX_Logger {
public:
    explicit KX_StreamLogger(int fd) noexcept : fd_(fd) {}
    ~KX_StreamLogger() override;
    int DoLogString(int level, const KX_string& text) override;

private:
    int fd_;
};

class KX_StdoutLogger : public KX_StreamLogger {
public:
    KX_StdoutLogger() noexcept;
};

class KX_StderrLogger : public KX_StreamLogger {
public:
    KX_StderrLogger() noexcept;
};

// Accepts every line and writes nothing.
class KX_NullLogger : public KX_Logger {};

// In-place constructors reset the record to its state after construction; 22 for null.
int KX_StdoutLogger_InitConstructor(KX_StdoutLogger* logger);
int KX_StderrLogger_InitConstructor(KX_StderrLogger* logger);
int KX_NullLogger_InitConstructor(KX_NullLogger* logger);
// Allocating constructors: 0, 22 for a null address, 12 without memory.
int KX_StdoutLogger_Constructor(std::unique_ptr<KX_StdoutLogger>* out);
int KX_StderrLogger_Constructor(std::unique_ptr<KX_StderrLogger>* out);
int KX_NullLogger_Constructor(std::unique_ptr<KX_NullLogger>* out);

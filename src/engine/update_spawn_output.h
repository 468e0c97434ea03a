// Reading a running program's standard output and standard error through pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "base/kx_unique_handle.h"

struct UpdateSession;

// The parent's read ends of the two pipes, and what was read from them.
class UpdateSpawnOutput {
public:
    using Clock = std::chrono::steady_clock;

    UpdateSpawnOutput(UpdateSession* session, KX_unique_fd output, KX_unique_fd error)
        : session_(session), output_(std::move(output)), error_(std::move(error)) {}

    // Reads both pipes until both are closed, the program `pid` is seen to end (its wait status
    // then goes into *status and *ended is set), or `deadline` (when given) has passed (then
    // *limit_passed is set). Each block goes to the session's output callback (as kind 0 or 1,
    // then as kind 2) and into the captured output. 0, or 570 when waiting for data failed
    // (logged with message 148).
    int Read(pid_t pid, std::optional<Clock::time_point> deadline, bool* ended, int* status,
             bool* limit_passed);

    // Everything read, without blanks, CR and LF at its end.
    std::string Captured() const;

private:
    void Deliver(const char* block, int kind);

    UpdateSession* session_;
    KX_unique_fd output_;
    KX_unique_fd error_;
    std::string captured_;
};

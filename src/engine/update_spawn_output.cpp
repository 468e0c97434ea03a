/*
 * Reads a child program's standard output and standard error through the two pipe read ends, hands
 * each block to the session's output callback and keeps a copy for Captured. Read loops on poll
 * with waits of at most one second, so between waits it can check the deadline and, when no data
 * came, ask waitpid without blocking whether the child has ended. A pipe's end is reset once read
 * reports end of file or an error, and the loop stops when both are reset. Deliver sends each
 * block twice: raw as kind 0 or 1, then normalised as kind 2.
 */
#include "engine/update_spawn_output.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/update_session.h"

namespace {

// Output kinds of the output callback.
constexpr int kStandardOutput = 0;
constexpr int kStandardError = 1;
constexpr int kNormalised = 2;

// How long one wait for data may last before the program's end is looked at again.
constexpr std::chrono::milliseconds kRound{1000};

constexpr size_t kBufferSize = 65536;

// The block as a log reader wants it: CR LF turned into LF, one LF at its start removed.
std::string normalise(const char* block) {
    std::string text;
    for (const char* at = block; *at != '\0'; ++at) {
        // A CR is dropped only when an LF follows it, so "a\r\nb" becomes "a\nb" while a lone CR
        // stays.
        if (at[0] == '\r' && at[1] == '\n') continue;
        text += *at;
    }
    // Only one leading LF goes: "\n\nx" becomes "\nx".
    if (!text.empty() && text.front() == '\n') text.erase(0, 1);
    return text;
}

// One round, shortened to the time left before the deadline and rounded up: 250.3 ms left gives
// 251; a passed deadline gives 0, and more than a second left gives 1000.
int poll_timeout(std::optional<UpdateSpawnOutput::Clock::time_point> deadline) {
    auto wait = kRound;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            *deadline - UpdateSpawnOutput::Clock::now());
        wait = std::clamp(left, std::chrono::milliseconds(0), kRound);
    }
    return static_cast<int>(wait.count());
}

}  // namespace

// The block is appended before the callback check, so Captured holds the output even when no
// callback is set.
void UpdateSpawnOutput::Deliver(const char* block, int kind) {
    captured_ += block;
    const UpdateOutputCallback callback = session_->callbacks.output;
    if (callback == nullptr) return;
    void* context = session_->data().logContext;
    callback(block, kind, context);
    // The normalised text is a temporary that lives only for this call, so the callback must copy
    // it to keep it.
    callback(normalise(block).c_str(), kNormalised, context);
}

int UpdateSpawnOutput::Read(pid_t pid, std::optional<Clock::time_point> deadline, bool* ended,
                            int* status, bool* limit_passed) {
    std::vector<char> buffer(kBufferSize);
    KX_unique_fd* pipes[] = {&output_, &error_};
    const int kinds[] = {kStandardOutput, kStandardError};
    while (output_.valid() || error_.valid()) {
        // Checked before every poll; the child is not waited for here, so *ended stays unset and
        // the caller decides what to do with it.
        if (deadline && Clock::now() >= *deadline) {
            *limit_passed = true;
            return UPDATE_OK;
        }
        pollfd watched[2] = {{output_.get(), POLLIN, 0}, {error_.get(), POLLIN, 0}};
        const int ready = ::poll(watched, 2, poll_timeout(deadline));
        if (ready < 0) {
            // A signal interrupted the wait; poll again.
            if (errno == EINTR) continue;
            const std::string reason = std::strerror(errno);
            session_->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_EXTERNAL_PROGRAM, 148, {reason.c_str()});
            return UPDATE_ERR_EXTERNAL_PROGRAM;
        }
        if (ready == 0) {
            // No data: a program that has ended (its output may be held open by programs it
            // started) ends the reading.
            const pid_t waited = ::waitpid(pid, status, WNOHANG);
            // Any other result of waitpid (still running, or an error) just leads to the next
            // round.
            if (waited == pid) {
                *ended = true;
                return UPDATE_OK;
            }
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (watched[i].revents == 0) continue;
            // One byte short of the buffer, leaving room for the terminating NUL written below.
            const ssize_t got = ::read(pipes[i]->get(), buffer.data(), kBufferSize - 1);
            // An interrupted read skips this pipe for this round; poll reports it again.
            if (got < 0 && errno == EINTR) continue;
            // 0 is end of file (the writer closed its end); resetting takes this pipe out of the
            // loop condition.
            if (got <= 0) {
                pipes[i]->reset();
                continue;
            }
            buffer[static_cast<size_t>(got)] = '\0';
            Deliver(buffer.data(), kinds[i]);
        }
    }
    // Both pipes closed: the child was not waited for here, so *ended and *status stay untouched.
    return UPDATE_OK;
}

// Trailing blanks, CR and LF trimmed: "ok\r\n " gives "ok"; all-blank output gives an empty
// string.
std::string UpdateSpawnOutput::Captured() const {
    const size_t end = captured_.find_last_not_of(" \r\n");
    return end == std::string::npos ? std::string() : captured_.substr(0, end + 1);
}

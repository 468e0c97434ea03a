// Running other programs from tests: tools of the project (message compiler, signer), command-line
// clients such as curl, and the test servers.
//
// Programs are started from an argument vector, never through a shell, so arguments need no
// quoting. Every child runs in its own process group and is killed (SIGKILL) when the test process
// dies, so a crashed or timed-out test leaves no stray process behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace skarpel::testing {

struct ProcessOptions {
    // Written to the child's standard input, which is then closed. The child's standard input is
    // empty when this is.
    std::string stdin_text;
    // run_process kills the child (and its process group) when it has not ended after this long.
    // A BackgroundProcess has no time limit: it runs until it is stopped.
    std::chrono::milliseconds time_limit{std::chrono::seconds(60)};
    // Working directory of the child; empty means the test's own.
    std::filesystem::path working_dir;
    // Variables added to (or replacing in) the test's environment.
    std::vector<std::pair<std::string, std::string>> extra_env;
};

struct ProcessResult {
    // Why the program could not be started (not found, no such working directory); empty if it ran.
    std::string start_error;
    // Exit status when the program ended normally, -1 when a signal ended it or it never started.
    int exit_status = -1;
    // The signal that ended the program, 0 when it exited normally.
    int signal = 0;
    // The time limit ran out and the program was killed.
    bool timed_out = false;
    std::string out;
    std::string err;

    bool succeeded() const { return start_error.empty() && exit_status == 0; }
    // One line for assertion messages: how it ended, and its standard error.
    std::string describe() const;
};

// Runs a program to its end. argv[0] is looked up in PATH unless it holds a '/'.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Searches PATH (and the sbin folders, where Debian puts nginx, which a normal user's PATH often
// lacks) for a program; empty when it is not found.
std::filesystem::path find_program(const std::string& name);

// A program that runs beside the test, such as a server. Its standard output and error go to
// anonymous files, so it never blocks on a full pipe and the test can read what it wrote so far.
// The destructor stops it.
class BackgroundProcess {
public:
    // Starts the program; throws std::runtime_error when it cannot be started.
    explicit BackgroundProcess(const std::vector<std::string>& argv,
                               const ProcessOptions& options = {});
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t pid() const { return pid_; }
    // True until the program has ended.
    bool running() const;
    // What the program wrote so far.
    std::string out() const;
    std::string err() const;
    // Sends SIGTERM to the program's process group, waits up to `grace` for the program to end,
    // then kills whatever is left of the group with SIGKILL. Safe to call more than once.
    ProcessResult stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int out_fd_ = -1;
    int err_fd_ = -1;
    ProcessResult result_;
};

}  // namespace skarpel::testing

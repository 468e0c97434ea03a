// Starting a program, reading its output and waiting for its end within a time limit.
#include "engine/update_spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "common/argument_mask.h"
#include "common/text_util.h"
#include "engine/update_session.h"
#include "engine/update_spawn_output.h"

namespace {

using Clock = UpdateSpawnOutput::Clock;

// How often the end of a program without captured output is looked for while its limit runs.
constexpr std::chrono::milliseconds kWaitStep{100};

std::string text_of(const char* text) { return text != nullptr ? text : ""; }

// The argument vector of a program: owns the texts that UpdcomUtilsExtractArgs made.
class ArgumentVector {
public:
    ArgumentVector() = default;
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;
    ~ArgumentVector() {
        if (argv_ != nullptr) UpdcomUtilsReleaseArgs(count_, &argv_);
    }

    // The program path in double quotes (unless it holds one itself), a blank and the arguments,
    // split like a command line. False when the line cannot be split or names no program.
    bool Split(const std::string& program, const std::string& arguments) {
        std::string command = program.find('"') == std::string::npos ? '"' + program + '"' : program;
        if (!arguments.empty()) command += ' ' + arguments;
        // A line that merely ends in blanks still names the same program and arguments.
        command = std::string(UpdcomUtilsTrimBlanks(command));
        return UpdcomUtilsExtractArgs(KX_string::from(command), &count_, &argv_) == 0 &&
               count_ > 0 && *argv_[0] != '\0';
    }
    char* const* argv() const { return argv_; }

private:
    int count_ = 0;
    char** argv_ = nullptr;
};

// What the log shows of the command: passwords masked.
struct ShownCommand {
    std::string program;
    std::string separator;
    std::string arguments;
};

ShownCommand shown_command(const UpdateSpawnRequest& request) {
    const std::string arguments = text_of(request.arguments);
    const bool joined = arguments.empty() || arguments.front() == ' ' || arguments.front() == '\t';
    return {text_of(request.program), joined ? "" : " ",
            UpdcomUtilsMaskCommandLine(arguments).str()};
}

struct Pipes {
    KX_unique_fd outputRead, outputWrite, errorRead, errorWrite;
};

int make_pipe(KX_unique_fd* read_end, KX_unique_fd* write_end) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    read_end->reset(ends[0]);
    write_end->reset(ends[1]);
    return 0;
}

// Makes `fd` the descriptor `target` of the program (open across exec).
bool redirect(int fd, int target) {
    if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, target) == target;
}

// The child: redirect, execute, or end at once. Nothing of the caller is released here: neither
// destructors nor exit handlers run, so the parent's session, files and temporary directories
// stay the parent's. Should anything here throw, the child ends by std::terminate, never by
// returning into the caller's code.
[[noreturn]] void run_child(UpdateSession* session, const ArgumentVector& command,
                            const ShownCommand& shown, const Pipes* pipes) noexcept {
    if (pipes != nullptr && (!redirect(pipes->outputWrite.get(), STDOUT_FILENO) ||
                             !redirect(pipes->errorWrite.get(), STDERR_FILENO))) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_CHILD_EXEC, 147, {std::strerror(errno)});
        std::fflush(nullptr);
        ::_exit(UPDATE_SPAWN_EXEC_FAILED_STATUS);
    }
    ::execv(command.argv()[0], command.argv());
    const int error = errno;
    session->log.log(UPDATE_LOG_ERROR, error, 151,
                     {shown.program.c_str(), shown.separator.c_str(), shown.arguments.c_str(),
                      std::strerror(error)});
    std::fflush(nullptr);
    ::_exit(UPDATE_SPAWN_EXEC_FAILED_STATUS);
}

// The end of a program as an exit code; a program ended by a signal gives 128 + the signal,
// as shells report it.
int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return UPDATE_SPAWN_EXEC_FAILED_STATUS;
}

int wait_failed(UpdateSession* session, int error) {
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_EXTERNAL_PROGRAM, 152, {std::strerror(error)});
    return UPDATE_ERR_EXTERNAL_PROGRAM;
}

// Waits for the end of the program until the deadline (none: without limit). 0 with *ended set
// when it ended, 0 without when the deadline passed; 570 when waiting failed (logged).
int wait_for_end(UpdateSession* session, pid_t pid, std::optional<Clock::time_point> deadline,
                 bool* ended, int* status) {
    for (;;) {
        const pid_t waited = ::waitpid(pid, status, deadline ? WNOHANG : 0);
        if (waited == pid) {
            *ended = true;
            return UPDATE_OK;
        }
        if (waited < 0 && errno != EINTR) return wait_failed(session, errno);
        if (waited == 0) {
            const auto now = Clock::now();
            if (now >= *deadline) return UPDATE_OK;
            std::this_thread::sleep_for(std::min<Clock::duration>(kWaitStep, *deadline - now));
        }
    }
}

int stop_program(UpdateSession* session, pid_t pid, int limit) {
    const std::string seconds = std::to_string(limit);
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_EXTERNAL_PROGRAM, 153, {seconds.c_str()});
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_EXTERNAL_PROGRAM, 154);
    const bool sent = ::kill(pid, SIGTERM) == 0;
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_EXTERNAL_PROGRAM, sent ? 156 : 155);
    return UPDATE_ERR_EXTERNAL_PROGRAM;
}

int judge_end(UpdateSession* session, const UpdateSpawnRequest& request, int status,
              const std::string& captured, int* exit_code) {
    const int code = exit_code_of(status);
    if (exit_code != nullptr) *exit_code = code;
    if (code == 0) return UPDATE_OK;
    if (!request.checkExitCode) {
        session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 187);
        return UPDATE_OK;
    }
    if (!captured.empty()) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_EXTERNAL_PROGRAM, 157, {captured.c_str()});
    }
    const std::string text = std::to_string(code);
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_EXTERNAL_PROGRAM, 158, {text.c_str()});
    return UPDATE_ERR_EXTERNAL_PROGRAM;
}

int spawn(UpdateSession* session, const UpdateSpawnRequest& request, int* exit_code) {
    const ShownCommand shown = shown_command(request);
    session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 149,
                     {text_of(request.workingDir).c_str(), shown.program.c_str(),
                      shown.separator.c_str(), shown.arguments.c_str(),
                      text_of(request.module).c_str()});

    // Everything the child needs is made before the fork: the child only redirects and executes.
    ArgumentVector command;
    const std::string program(UpdcomUtilsTrimBlanks(text_of(request.program)));
    if (!command.Split(program, text_of(request.arguments))) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_EXTERNAL_PROGRAM, 150);
        return UPDATE_ERR_EXTERNAL_PROGRAM;
    }
    const bool capture = request.captureOutput && request.timeLimit != UPDATE_SPAWN_NO_WAIT;
    Pipes pipes;
    if (capture) {
        int error = make_pipe(&pipes.outputRead, &pipes.outputWrite);
        if (error == 0) error = make_pipe(&pipes.errorRead, &pipes.errorWrite);
        if (error != 0) {
            const std::string number = std::to_string(error);
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_EXTERNAL_PROGRAM, 146, {number.c_str()});
            return UPDATE_ERR_EXTERNAL_PROGRAM;
        }
    }
    // Output still buffered in this process must not be written a second time by the child.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return UPDATE_ERR_EXTERNAL_PROGRAM;
    if (pid == 0) run_child(session, command, shown, capture ? &pipes : nullptr);

    pipes.outputWrite.reset();
    pipes.errorWrite.reset();
    const auto start = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (request.timeLimit > 0) deadline = start + std::chrono::seconds(request.timeLimit);

    bool ended = false;
    bool limit_passed = false;
    int status = 0;
    UpdateSpawnOutput output(session, std::move(pipes.outputRead), std::move(pipes.errorRead));
    if (capture) {
        const int read = output.Read(pid, deadline, &ended, &status, &limit_passed);
        if (read != UPDATE_OK) return read;
    }
    if (request.timeLimit == UPDATE_SPAWN_NO_WAIT) return UPDATE_OK;
    if (!ended && !limit_passed) {
        const int waited = wait_for_end(session, pid, deadline, &ended, &status);
        if (waited != UPDATE_OK) return waited;
    }
    if (!ended) {
        return request.stopAtLimit ? stop_program(session, pid, request.timeLimit) : UPDATE_OK;
    }
    return judge_end(session, request, status, output.Captured(), exit_code);
}

// The wrappers' answer: 565 (this is a child that must end) as it is, any other failure 570.
int external_result(int result) {
    return result == UPDATE_OK || result == UPDATE_ERR_CHILD_EXEC ? result
                                                                  : UPDATE_ERR_EXTERNAL_PROGRAM;
}

}  // namespace

int UpdateSpawn(UpdateSession* session, const UpdateSpawnRequest& request, int* exit_code) {
    if (session == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] { return spawn(session, request, exit_code); });
}

int UpdateHelperSpawnSelfupdate(UpdateSession* session, const char* module, const char* program,
                                const char* arguments) {
    UpdateSpawnRequest request;
    request.workingDir = session->programDir.c_str();
    request.module = module;
    request.program = program;
    request.arguments = arguments;
    request.timeLimit = UPDATE_SPAWN_NO_LIMIT;
    request.captureOutput = true;
    return external_result(UpdateSpawn(session, request, &session->selfupdateResult));
}

int UpdateHelperSpawnProcess(UpdateSession* session, const char* module, const char* program,
                             const char* arguments) {
    UpdateSpawnRequest request;
    request.workingDir = session->data().installDir;
    request.module = module;
    request.program = program;
    request.arguments = arguments;
    request.timeLimit = session->data().extProgramTimeout;
    request.checkExitCode = true;
    request.stopAtLimit = true;
    request.captureOutput = true;
    return external_result(UpdateSpawn(session, request, nullptr));
}

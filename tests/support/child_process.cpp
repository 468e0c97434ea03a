/*
 * Runs programs as child processes for tests. run_process waits for the program to end while
 * collecting its output; BackgroundProcess leaves it running while the test goes on. Both go
 * through spawn, which forks and puts the child in a process group led by its pid, ties the
 * child's life to the test process, and learns of a failed chdir or exec through a close-on-exec
 * pipe. run_process moves data through pipes with poll until both outputs close or the time limit
 * passes, while BackgroundProcess gives the child in-memory files it can read at any time. finish,
 * used by both, kills the group and reaps the child.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

// The test process's environment, copied into each child with extra_env entries replacing those of
// the same name.
extern char** environ;

namespace skarpel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A file descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    // A move hands the descriptor over and leaves -1 behind, so only one Fd closes it.
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Pipe make_pipe() {
    std::array<int, 2> fds{};
    // Both ends are close-on-exec, so one child doesn't inherit another's pipes. The dup2 copies
    // onto 0, 1 and 2 lose the flag and survive exec.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    return {Fd(fds[0]), Fd(fds[1])};
}

// An anonymous in-memory file; the child writes to it, the parent reads it with pread.
Fd make_memory_file(const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error("memfd_create failed");
    return Fd(fd);
}

// pread from offset 0 leaves alone the file offset that the child's stream shares with this
// descriptor. The child's writes therefore keep their position, and each call returns everything
// written so far.
std::string read_whole(int fd) {
    std::string text;
    std::array<char, 65536> buffer{};
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    return text;
}

// The child's argument vector and environment as C arrays, made before fork: after fork the child
// may only make async-signal-safe calls.
struct ExecImage {
    // Owns the strings that envp points into. argv points into the caller's strings, which stay
    // alive through spawn.
    std::vector<std::string> env_storage;
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::string working_dir;
};

ExecImage make_exec_image(const std::vector<std::string>& argv, const ProcessOptions& options) {
    if (argv.empty()) throw std::invalid_argument("empty argument vector");
    ExecImage image;
    for (const std::string& arg : argv) image.argv.push_back(const_cast<char*>(arg.c_str()));
    image.argv.push_back(nullptr);

    // Decides whether an inherited NAME=value entry is replaced. For example, {"PATH", "/x"} drops
    // "PATH=/usr/bin" but keeps "PATHEXT=1", because the character after the name must be '='.
    auto overridden = [&](std::string_view entry) {
        for (const auto& [name, value] : options.extra_env) {
            if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                entry[name.size()] == '=')
                return true;
        }
        return false;
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!overridden(*entry)) image.env_storage.emplace_back(*entry);
    }
    for (const auto& [name, value] : options.extra_env)
        image.env_storage.push_back(name + "=" + value);
    // Pointers are taken only once env_storage is complete, since a later push_back could move the
    // strings.
    for (std::string& entry : image.env_storage) image.envp.push_back(entry.data());
    image.envp.push_back(nullptr);
    image.working_dir = options.working_dir.string();
    return image;
}

// What a child reports through its error pipe when it could not start: the step and errno.
struct StartFailure {
    int step;
    int error;
};
constexpr int kStepChdir = 1;
constexpr int kStepExec = 2;

// errno is read before write can change it. _exit skips the exit handlers and stdio flushing of
// state copied from the test.
[[noreturn]] void child_fail(int report_fd, int step) {
    const StartFailure failure{step, errno};
    [[maybe_unused]] const ssize_t ignored = ::write(report_fd, &failure, sizeof failure);
    ::_exit(127);
}

// Forks and execs; the child's standard streams become the three descriptors. Returns the pid, or
// throws with the reason the program could not start.
pid_t spawn(const std::vector<std::string>& argv, const ProcessOptions& options, int in_fd,
            int out_fd, int err_fd) {
    // Built before fork, so the child needs no allocation.
    ExecImage image = make_exec_image(argv, options);
    Pipe report = make_pipe();
    // Recorded before fork. If the parent ends before prctl takes hold, getppid no longer matches
    // and the child exits.
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (pid == 0) {
        ::setpgid(0, 0);
        // Dies with the test process, so that a crashed or killed test leaves no server behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        // The signal mask and the ignored SIGPIPE inherited from the test would carry across exec,
        // so both are reset.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        // Descriptors the test opened without close-on-exec (sockets, files) stay with the test.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (!image.working_dir.empty() && ::chdir(image.working_dir.c_str()) != 0)
            child_fail(report.write.get(), kStepChdir);
        ::execvpe(image.argv[0], image.argv.data(), image.envp.data());
        // Reached only when execvpe returned, that is, failed.
        child_fail(report.write.get(), kStepExec);
    }
    ::setpgid(pid, pid);  // also here, so that the group exists before the parent signals it
    // With the parent's write end closed, the read ends with 0 bytes when exec succeeds, or gets
    // the whole StartFailure from child_fail.
    report.write.reset();

    StartFailure failure{};
    ssize_t got;
    do {
        got = ::read(report.read.get(), &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        ::waitpid(pid, nullptr, 0);
        const std::string what = failure.step == kStepChdir ? "cannot enter " + image.working_dir
                                                            : "cannot run " + argv[0];
        throw std::runtime_error(what + ": " + std::strerror(failure.error));
    }
    return pid;
}

// Whether the child has ended, without reaping it: while it is a zombie its pid (and so its process
// group id) cannot be reused, so the group can still be signalled safely.
bool has_ended(pid_t pid) {
    // WNOHANG returns at once with si_pid 0 while the child runs, and WNOWAIT leaves the reaping
    // to finish. A failing waitid, as for a reaped child, counts as ended.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return true;
    return info.si_pid == pid;
}

// Kills what is left of the child's process group and reaps the child.
void finish(pid_t pid, ProcessResult& result) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

// Waits for the child to end until the deadline; kills its group when the deadline passes.
bool wait_until(pid_t pid, Clock::time_point deadline) {
    // Polls every 5 ms and returns false at the deadline without sending a signal; finish does the
    // killing.
    while (!has_ended(pid)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ignore_sigpipe() {
    // Writing the standard input of a child that already ended must fail with EPIPE, not end the
    // test.
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

}  // namespace

// One reason is chosen, in the order start error, time limit, signal, exit status; stderr is
// appended whenever there is any.
std::string ProcessResult::describe() const {
    std::string text;
    if (!start_error.empty()) {
        text = "not started: " + start_error;
    } else if (timed_out) {
        text = "killed after the time limit";
    } else if (signal != 0) {
        text = "ended by signal " + std::to_string(signal);
    } else {
        text = "exit status " + std::to_string(exit_status);
    }
    if (!err.empty()) text += "; stderr: " + err;
    return text;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ignore_sigpipe();
    ProcessResult result;
    Pipe in = make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    // The deadline is set before spawn, so starting the program counts against time_limit.
    const Clock::time_point deadline = Clock::now() + options.time_limit;
    pid_t pid;
    // spawn's runtime_error becomes start_error. The invalid_argument for an empty argv is not a
    // runtime_error, so it reaches the caller.
    try {
        pid = spawn(argv, options, in.read.get(), out.write.get(), err.write.get());
    } catch (const std::runtime_error& failure) {
        result.start_error = failure.what();
        return result;
    }
    // The child's ends must be closed here, or the output pipes would never report end of file.
    in.read.reset();
    out.write.reset();
    err.write.reset();
    // Without input, the child sees end of file at once. With input, the write end is made
    // non-blocking so a full pipe cannot stall the loop.
    if (options.stdin_text.empty())
        in.write.reset();
    else
        ::fcntl(in.write.get(), F_SETFL, O_NONBLOCK);

    std::size_t written = 0;
    std::array<char, 65536> buffer{};
    // poll ignores negative descriptors, so closed streams drop out. A descendant holding stdout
    // or stderr open keeps the loop going until the deadline.
    while (out.read.get() >= 0 || err.read.get() >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        std::array<pollfd, 3> fds{{{out.read.get(), POLLIN, 0},
                                   {err.read.get(), POLLIN, 0},
                                   {in.write.get(), POLLOUT, 0}}};
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const std::array<std::pair<Fd*, std::string*>, 2> readers{
            {{&out.read, &result.out}, {&err.read, &result.err}}};
        for (std::size_t i = 0; i < readers.size(); ++i) {
            // POLLHUP and POLLERR also lead to a read, and its 0 or error closes that stream.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t got = ::read(readers[i].first->get(), buffer.data(), buffer.size());
            if (got > 0)
                readers[i].second->append(buffer.data(), static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                readers[i].first->reset();
        }
        // Once the child stops reading, the write fails with EPIPE because SIGPIPE is ignored, and
        // the input is closed. EAGAIN and EINTR retry on the next pass.
        if ((fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t put = ::write(in.write.get(), options.stdin_text.data() + written,
                                        options.stdin_text.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            if ((put < 0 && errno != EAGAIN && errno != EINTR) ||
                written == options.stdin_text.size())
                in.write.reset();
        }
    }
    // A child still waiting for input sees end of file here.
    in.write.reset();
    // The outputs can close before the child ends, so the child gets until the same deadline;
    // finish kills it if it is still running.
    if (!result.timed_out && !wait_until(pid, deadline)) result.timed_out = true;
    finish(pid, result);
    return result;
}

// A name with a slash is only checked for execute permission. Otherwise, the folders of PATH (or
// /usr/bin:/bin when PATH is unset) are tried in order, then the appended sbin folders. Empty
// folders are skipped, the first regular executable wins, and an empty path means none was found.
std::filesystem::path find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0 ? std::filesystem::path(name)
                                                 : std::filesystem::path();
    }
    const char* path_env = std::getenv("PATH");
    std::string search = path_env != nullptr ? path_env : "/usr/bin:/bin";
    search += ":/usr/local/sbin:/usr/sbin:/sbin";
    std::size_t start = 0;
    // After the last folder, end equals search.size(), so start passes it and the loop stops.
    while (start <= search.size()) {
        const std::size_t end = std::min(search.find(':', start), search.size());
        const std::string folder = search.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        // S_ISREG turns away directories, which can also pass the X_OK check.
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Input is written to an in-memory file and rewound, because the child reads through the same
// offset. Output files are in memory too, so the child never blocks on a full pipe. If spawn
// throws, the Fds still own all three files and close them.
BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const ProcessOptions& options) {
    Fd in = make_memory_file("stdin");
    if (!options.stdin_text.empty() &&
        ::write(in.get(), options.stdin_text.data(), options.stdin_text.size()) !=
            static_cast<ssize_t>(options.stdin_text.size()))
        throw std::runtime_error("cannot prepare the standard input");
    ::lseek(in.get(), 0, SEEK_SET);
    Fd out = make_memory_file("stdout");
    Fd err = make_memory_file("stderr");
    pid_ = spawn(argv, options, in.get(), out.get(), err.get());
    out_fd_ = out.release();
    err_fd_ = err.release();
}

// stop reaps the child first, and the output files are then closed through temporary Fds.
BackgroundProcess::~BackgroundProcess() {
    stop();
    Fd(out_fd_).reset();
    Fd(err_fd_).reset();
}

// False once stop has reaped the child, since has_ended can no longer see it.
bool BackgroundProcess::running() const {
    return !reaped_ && !has_ended(pid_);
}

std::string BackgroundProcess::out() const {
    return read_whole(out_fd_);
}

std::string BackgroundProcess::err() const {
    return read_whole(err_fd_);
}

// The group gets SIGTERM and up to grace to end; finish then sends SIGKILL to what remains and
// reaps the child. reaped_ keeps later calls from waiting again, but they still refresh out and
// err.
ProcessResult BackgroundProcess::stop(std::chrono::milliseconds grace) {
    if (!reaped_) {
        if (!has_ended(pid_)) {
            ::kill(-pid_, SIGTERM);
            wait_until(pid_, Clock::now() + grace);
        }
        finish(pid_, result_);
        reaped_ = true;
    }
    result_.out = out();
    result_.err = err();
    return result_;
}

}  // namespace skarpel::testing

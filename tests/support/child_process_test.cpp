/*
 * Tests run_process, find_program and BackgroundProcess by starting real shell programs and
 * checking what they print, how they end and what they leave behind. Programs that start a
 * background sleep print its pid first with `echo $!`, so a test can read the grandchild's pid
 * from standard output. The helpers then read /proc to tell whether that grandchild died, which
 * shows that the whole process group was killed and not just the direct child.
 */
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace skarpel::testing {
namespace {

using namespace std::chrono_literals;

// Alive and not a zombie waiting for its new parent to reap it.
bool process_alive(pid_t pid) {
    // The stat line begins with the pid, the name in parentheses and a one-letter state. When the
    // process is gone, the file cannot be read and the process counts as not alive.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    if (!(stat >> pid_text >> name >> state)) return false;
    // Z is a zombie and X is a dead process: a killed grandchild can linger as a zombie until its
    // new parent reaps it.
    return state != "Z" && state != "X";
}

// A killed process takes a moment to die; waits for that.
bool process_ends(pid_t pid) {
    // Polls up to 500 times at 10 ms, so it waits about 5 s at most.
    for (int i = 0; i < 500 && process_alive(pid); ++i) std::this_thread::sleep_for(10ms);
    return !process_alive(pid);
}

TEST(RunProcessTest, CapturesStreamsAndExitStatus) {
    // Exit 3 means the program ran, but succeeded() still demands 0.
    const ProcessResult result = run_process({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.out, "out\n");
    EXPECT_EQ(result.err, "err\n");
    EXPECT_FALSE(result.succeeded());
}

TEST(RunProcessTest, PassesArgumentsVerbatim) {
    // Each argument holds a space, quotes, a variable or a glob that a shell would change. printf
    // repeats its format per argument, so the four bracketed lines match only if the arguments
    // arrive untouched.
    const ProcessResult result =
        run_process({"printf", "[%s]\n", "two words", "it's \"quoted\"", "$HOME", "*"});
    ASSERT_TRUE(result.succeeded()) << result.describe();
    EXPECT_EQ(result.out, "[two words]\n[it's \"quoted\"]\n[$HOME]\n[*]\n");
}

TEST(RunProcessTest, FeedsLargeStandardInput) {
    // Larger than a pipe's buffer, so that writing and reading have to interleave.
    std::string text;
    // 100000 lines of at least 7 bytes each far exceed a pipe's buffer.
    for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\n";
    ProcessOptions options;
    options.stdin_text = text;
    const ProcessResult result = run_process({"cat"}, options);
    ASSERT_TRUE(result.succeeded()) << result.describe();
    EXPECT_EQ(result.out, text);
}

TEST(RunProcessTest, ChildThatIgnoresItsInputDoesNotHurtTheTest) {
    ProcessOptions options;
    // `true` exits without reading, so writing this megabyte meets a closed pipe; the test passes
    // only if that neither hangs nor ends the test.
    options.stdin_text.assign(1 << 20, 'x');
    const ProcessResult result = run_process({"true"}, options);
    EXPECT_TRUE(result.succeeded()) << result.describe();
}

TEST(RunProcessTest, WorkingDirectoryAndEnvironment) {
    TempDir dir;
    ProcessOptions options;
    options.working_dir = dir.path();
    // HOME already exists, so this shows that extra_env replaces a variable rather than only
    // adding one.
    options.extra_env = {{"SKARPEL_CHILD_TEST", "a value"}, {"HOME", "/nowhere"}};
    const ProcessResult result =
        run_process({"sh", "-c", "pwd; echo \"$SKARPEL_CHILD_TEST\"; echo \"$HOME\""}, options);
    ASSERT_TRUE(result.succeeded()) << result.describe();
    EXPECT_EQ(result.out,
              std::filesystem::canonical(dir.path()).string() + "\na value\n/nowhere\n");
}

TEST(RunProcessTest, TimeLimitKillsTheChildAndItsChildren) {
    ProcessOptions options;
    options.time_limit = 300ms;
    const auto start = std::chrono::steady_clock::now();
    // The limit kills the shell while it waits; the grandchild sleep must die with it.
    const ProcessResult result = run_process({"sh", "-c", "sleep 30 & echo $!; wait"}, options);
    // Ending far sooner than the 30 s sleep shows that the kill cut the wait short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.signal, SIGKILL);
    ASSERT_FALSE(result.out.empty());
    const pid_t grandchild = static_cast<pid_t>(std::stol(result.out));
    EXPECT_TRUE(process_ends(grandchild));
}

TEST(RunProcessTest, ReportsSignalAndStartFailures) {
    // The shell sends SIGTERM to itself, so it ends by signal and exit_status stays -1.
    const ProcessResult killed = run_process({"sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_EQ(killed.exit_status, -1);

    const ProcessResult missing = run_process({"skarpel-no-such-program"});
    EXPECT_NE(missing.start_error.find("skarpel-no-such-program"), std::string::npos)
        << missing.start_error;
    EXPECT_FALSE(missing.succeeded());

    ProcessOptions nowhere;
    nowhere.working_dir = "/nonexistent/skarpel";
    EXPECT_NE(run_process({"true"}, nowhere).start_error.find("/nonexistent/skarpel"),
              std::string::npos);
}

TEST(FindProgramTest, FindsProgramsInPathAndSbin) {
    EXPECT_FALSE(find_program("sh").empty());
    EXPECT_TRUE(find_program("skarpel-no-such-program").empty());
    // A name holding a slash comes back unchanged.
    EXPECT_EQ(find_program("/bin/sh"), std::filesystem::path("/bin/sh"));
}

TEST(BackgroundProcessTest, ReadsOutputSoFarAndStopsTheWholeGroup) {
    BackgroundProcess process({"sh", "-c", "sleep 60 & echo $!; echo started >&2; wait"});
    // Waits up to about 5 s; because `echo $!` runs before the stderr line, the pid is already in
    // out() once err() is non-empty.
    for (int i = 0; i < 500 && process.err().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(process.err(), "started\n");
    ASSERT_FALSE(process.out().empty());
    const pid_t grandchild = static_cast<pid_t>(std::stol(process.out()));
    EXPECT_TRUE(process.running());
    EXPECT_TRUE(process_alive(grandchild));

    const ProcessResult result = process.stop();
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_FALSE(process.running());
    EXPECT_TRUE(process_ends(grandchild));
    // The first result is kept, so the signal is reported again.
    EXPECT_EQ(process.stop().signal, SIGTERM);  // a second stop only reports
}

TEST(BackgroundProcessTest, KillsAProgramThatIgnoresTerm) {
    // The shell ignores TERM and loops, so only the SIGKILL after the 200 ms grace can end it.
    BackgroundProcess process({"sh", "-c", "trap '' TERM; echo ready; while :; do sleep 1; done"});
    // Waiting for "ready" ensures the trap is set before stop sends TERM; otherwise TERM could end
    // the shell first.
    for (int i = 0; i < 500 && process.out().empty(); ++i) std::this_thread::sleep_for(10ms);
    const ProcessResult result = process.stop(200ms);
    EXPECT_EQ(result.signal, SIGKILL);
}

TEST(BackgroundProcessTest, ThrowsWhenTheProgramIsMissing) {
    EXPECT_THROW(BackgroundProcess({"skarpel-no-such-program"}), std::runtime_error);
}

}  // namespace
}  // namespace skarpel::testing

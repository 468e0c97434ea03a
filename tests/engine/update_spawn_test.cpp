// Running external programs: exit codes, time limits, output capture, and children that cannot
// execute their program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/update_spawn.h"
#include "spawn_test_session.h"

namespace {

namespace fs = std::filesystem;
using skarpel::testing::read_file;

class UpdateSpawnTest : public skarpel::testing::SpawnSessionTest {
protected:
    // Builds one request from the fixture's install directory and module "MOD". The request holds
    // only c_str pointers, so program and arguments must stay alive until UpdateSpawn returns.
    // That holds because both are references that last through the call, even when the caller
    // passes a temporary from script(). UpdateSpawn alone writes exit_code, so callers preset it
    // to -1 to see whether it was touched.
    int run(const std::string& program, const std::string& arguments, bool check,
            int* exit_code = nullptr, int limit = -1, bool stop = false, bool capture = true) {
        UpdateSpawnRequest request;
        request.workingDir = install.c_str();
        request.module = "MOD";
        request.program = program.c_str();
        request.arguments = arguments.c_str();
        request.timeLimit = limit;
        request.checkExitCode = check;
        request.stopAtLimit = stop;
        request.captureOutput = capture;
        return UpdateSpawn(open_session(), request, exit_code);
    }

    // Everything the program wrote to its standard output (it may come in several blocks).
    std::string standard_output() const {
        std::string text;
        // Only kind 0 blocks are joined. In the output test, kind 1 carries standard error and
        // kind 2 a normalised copy, so both are skipped here.
        for (const auto& [kind, block] : recorder.output) {
            if (kind == 0) text += block;
        }
        return text;
    }

    // Waits (a bounded while) for a file that another process writes.
    std::string wait_for_file(const std::string& path) const {
        // At most 200 polls of 50 ms, about ten seconds. After that the file is read whether or
        // not it exists, so a file that never appears shows up as a failed expectation instead of
        // a hang.
        for (int i = 0; i < 200 && !fs::exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return read_file(path);
    }
};

// One exit case: the script body, whether exit codes are checked, the expected UpdateSpawn result,
// the expected exit code and the message numbers expected after the start line.
struct ExitCase {
    const char* body;
    bool check;
    int result;
    int exitCode;
    std::vector<int> failureMessages;  // logged after the start (149)
};

class UpdateSpawnExitTest : public UpdateSpawnTest,
                            public ::testing::WithParamInterface<ExitCase> {};

TEST_P(UpdateSpawnExitTest, ExitCodesAreJudged) {
    const ExitCase& c = GetParam();
    int exit_code = -1;
    EXPECT_EQ(run(script("prog.sh", c.body), "", c.check, &exit_code), c.result);
    EXPECT_EQ(exit_code, c.exitCode);
    // Every run logs 149 first, so the expected list is 149 followed by the case's own messages in
    // order.
    std::vector<int> expected = {149};
    expected.insert(expected.end(), c.failureMessages.begin(), c.failureMessages.end());
    EXPECT_EQ(logged_messages(), expected);
}

// With checking on, a nonzero code gives UPDATE_ERR_EXTERNAL_PROGRAM and logs 158, preceded by 157
// when the program printed something. With checking off, the same code gives UPDATE_OK and logs
// 187 instead. The exit code reaches the caller either way.
INSTANTIATE_TEST_SUITE_P(
    Programs, UpdateSpawnExitTest,
    ::testing::Values(
        ExitCase{"exit 0", true, UPDATE_OK, 0, {}},
        ExitCase{"echo failing; exit 3", true, UPDATE_ERR_EXTERNAL_PROGRAM, 3, {157, 158}},
        ExitCase{"exit 3", true, UPDATE_ERR_EXTERNAL_PROGRAM, 3, {158}},
        ExitCase{"exit 3", false, UPDATE_OK, 3, {187}},
        // A program ended by a signal has failed; its code reads as 128 + the signal.
        ExitCase{"kill -KILL $$", true, UPDATE_ERR_EXTERNAL_PROGRAM, 128 + SIGKILL, {158}},
        ExitCase{"kill -TERM $$", false, UPDATE_OK, 128 + SIGTERM, {187}}));

TEST_F(UpdateSpawnTest, SystemProgramsWithoutCapture) {
    int exit_code = -1;
    // A system binary run with capture off and a limit of 5 with stopping on is still judged.
    // /bin/false gives code 1, which 158 carries as its only argument, and no 157 is logged.
    EXPECT_EQ(run("/bin/true", "", true, &exit_code, 5, true, false), UPDATE_OK);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(run("/bin/false", "", true, &exit_code, 5, true, false), UPDATE_ERR_EXTERNAL_PROGRAM);
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(first_line(158)->args, std::vector<std::string>{"1"});
    EXPECT_FALSE(logged(157));
}

TEST_F(UpdateSpawnTest, FailureLogShowsTheCapturedOutput) {
    EXPECT_EQ(run(script("prog.sh", "echo first; echo second >&2; exit 2"), "", true),
              UPDATE_ERR_EXTERNAL_PROGRAM);
    // Message 157 holds the captured output as one argument containing both the standard output
    // line and the standard error line, with the final newline removed.
    const auto* output = first_line(157);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->args.size(), 1u);
    EXPECT_NE(output->args[0].find("first"), std::string::npos);
    EXPECT_NE(output->args[0].find("second"), std::string::npos);
    EXPECT_NE(output->args[0].back(), '\n');
    EXPECT_EQ(first_line(158)->args, std::vector<std::string>{"2"});
}

TEST_F(UpdateSpawnTest, OutputGoesToTheCallbackRawAndNormalised) {
    // The sleep separates the two writes, so standard output and standard error arrive as distinct
    // blocks in a fixed order.
    EXPECT_EQ(run(script("prog.sh", "printf 'a\\r\\nb\\r\\n'; sleep 0.2; printf '\\nerr' >&2"), "",
                  true),
              UPDATE_OK);
    // Each raw block (kind 0 for standard output, 1 for standard error) is followed by a kind 2
    // copy in which CRLF became LF and the leading newline of "\nerr" was dropped.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "a\r\nb\r\n"}, {2, "a\nb\n"}, {1, "\nerr"}, {2, "err"}};
    EXPECT_EQ(recorder.output, expected);
}

TEST_F(UpdateSpawnTest, ArgumentsReachTheProgramAsTheyStandNeverThroughAShell) {
    const std::string victim = dir.file("pwned");
    // The victim path is separated by a tab, so splitting must treat tabs like spaces. The
    // semicolon, $( ) and the backticks would each create the victim file if a shell read the
    // line.
    const std::string arguments =
        "\"two words\" x;touch\t" + victim + " $(touch " + victim + ") `touch " + victim + "`";
    EXPECT_EQ(run(script("args.sh", "for a in \"$@\"; do echo \"[$a]\"; done"), arguments, true),
              UPDATE_OK);
    // Quotes group "two words" into one argument and are removed. Every other character, including
    // ; $( and `, stays inside the argument it appears in.
    EXPECT_EQ(standard_output(), "[two words]\n[x;touch]\n[" + victim + "]\n[$(touch]\n[" +
                                             victim + ")]\n[`touch]\n[" + victim + "`]\n");
    // Checked last because any of the touch attempts would have created this file.
    EXPECT_FALSE(fs::exists(victim));
}

TEST_F(UpdateSpawnTest, ProgramPastItsLimitIsStoppedWithSigterm) {
    const std::string marker = dir.file("terminated");
    // A shell runs a trap only after its foreground command ends. So sleep runs in the background,
    // and the wait, which a signal interrupts, lets the TERM trap fire at once.
    const std::string program =
        script("slow.sh", "trap 'echo term > " + marker + "; exit 0' TERM\nsleep 30 & wait");
    int exit_code = -1;
    // With a limit of 1 and stopping on, the run fails even though the script exits 0 on TERM, and
    // exit_code is left at -1.
    EXPECT_EQ(run(program, "", true, &exit_code, 1, true), UPDATE_ERR_EXTERNAL_PROGRAM);
    EXPECT_EQ(exit_code, -1);
    // 153 carries the limit as its argument, and 154 and 156 follow it.
    EXPECT_EQ(logged_messages(), (std::vector<int>{149, 153, 154, 156}));
    EXPECT_EQ(first_line(153)->args, std::vector<std::string>{"1"});
    // The trap may write the marker after UpdateSpawn has returned, hence the polling read.
    EXPECT_EQ(wait_for_file(marker), "term\n");
}

TEST_F(UpdateSpawnTest, ProgramPastItsLimitIsLeftRunningWithoutStop) {
    const std::string pid_file = dir.file("pid");
    // exec keeps the shell's process id, so the number written is the id of the sleep that must
    // survive.
    const std::string program = script("slow.sh", "echo $$ > " + pid_file + "\nexec sleep 30");
    // Without stopping, passing the limit is not a failure and nothing beyond 149 is logged.
    EXPECT_EQ(run(program, "", true, nullptr, 1, false, false), UPDATE_OK);
    EXPECT_EQ(logged_messages(), std::vector<int>{149});
    const pid_t pid = std::stoi(wait_for_file(pid_file));
    // Signal 0 only tests that the process exists. The program is then killed and waited for so it
    // does not outlive the test.
    EXPECT_EQ(::kill(pid, 0), 0) << "the program must still run";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST_F(UpdateSpawnTest, NoWaitReturnsAtOnce) {
    const std::string marker = dir.file("ran");
    int exit_code = -1;
    // A limit of 0 makes UpdateSpawn return without waiting, so exit_code stays -1 and the marker
    // is awaited by polling.
    EXPECT_EQ(run(script("quick.sh", "echo ran > " + marker), "", true, &exit_code, 0), UPDATE_OK);
    EXPECT_EQ(exit_code, -1);
    EXPECT_EQ(wait_for_file(marker), "ran\n");
    // Reaps every child that has already finished, without blocking, so the quick script leaves no
    // zombie behind.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Set in the test below; an exit handler that runs in a child reports itself.
std::string g_exit_marker;
// Holds the test process id, which the handler compares with getpid() to skip that process.
pid_t g_parent = 0;

// Registered with std::atexit, so it runs in any process that leaves through exit(). Writing the
// marker only outside g_parent means the file exists only if a forked child ran the exit handlers.
void report_exit_in_child() {
    if (::getpid() != g_parent && !g_exit_marker.empty()) {
        skarpel::testing::write_file(g_exit_marker, "exit handler ran in a child");
    }
}

TEST_F(UpdateSpawnTest, ChildThatCannotExecuteEndsAtOnceWith254) {
    g_parent = ::getpid();
    g_exit_marker = dir.file("exit-handler");
    // The handler stays registered for the rest of the test program, but it writes only in
    // processes other than g_parent and only while g_exit_marker is set.
    std::atexit(report_exit_in_child);
    const std::string not_executable = dir.write("data.txt", "not a program\n");
    int exit_code = -1;
    // Checking is off, so the failed execution becomes an exit code instead of an error. The
    // quoted password lets the child log be checked for masking.
    const int result = run(not_executable, "\"--password=secret\"", false, &exit_code);
    // Only this process gets here: the child must not return into its caller.
    skarpel::testing::write_file(dir.file("returned-" + std::to_string(::getpid())), "");
    // Every process that reaches this point writes a returned- file named by its id, so a child
    // that returned would leave a second file and fail the count below.
    ASSERT_EQ(::getpid(), g_parent);
    EXPECT_EQ(result, UPDATE_OK);
    EXPECT_EQ(exit_code, UPDATE_SPAWN_EXEC_FAILED_STATUS);
    EXPECT_EQ(logged_messages(), (std::vector<int>{149, 187}));

    // The child writes message 151 with the program path to a separate log, and the password value
    // there is replaced by ****.
    const std::string child_log = read_file(recorder.childLog);
    EXPECT_NE(child_log.find(" 151 " + not_executable), std::string::npos) << child_log;
    EXPECT_EQ(child_log.find("secret"), std::string::npos) << child_log;
    EXPECT_NE(child_log.find("--password=****"), std::string::npos) << child_log;
    int returned = 0;
    // Exactly one returned- file means only the test process came back from run.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with("returned-")) ++returned;
    }
    EXPECT_EQ(returned, 1);
    EXPECT_FALSE(fs::exists(g_exit_marker));
}

TEST_F(UpdateSpawnTest, MissingProgramFailsWhenExitCodesAreChecked) {
    int exit_code = -1;
    // With checking on, the execution failure status is judged like any exit code: the run fails
    // and 158 carries 254.
    EXPECT_EQ(run(dir.file("missing"), "", true, &exit_code), UPDATE_ERR_EXTERNAL_PROGRAM);
    EXPECT_EQ(exit_code, UPDATE_SPAWN_EXEC_FAILED_STATUS);
    EXPECT_EQ(first_line(158)->args, std::vector<std::string>{"254"});
}

TEST_F(UpdateSpawnTest, StartLineMasksPasswords) {
    // The leading space stays in the logged arguments. Both the --password value and the password
    // in the URL's user part are masked.
    EXPECT_EQ(run("/bin/true", " \"--password=secret\" \"--internet-srvs=http://u:pw@h/\"", true),
              UPDATE_OK);
    const auto* start = first_line(149);
    ASSERT_NE(start, nullptr);
    // The start line's arguments are the working directory, the program, an empty string, the
    // masked arguments and the module.
    EXPECT_EQ(start->args, (std::vector<std::string>{
                               install, "/bin/true", "",
                               " \"--password=****\" \"--internet-srvs=http://u:****@h/\"",
                               "MOD"}));
}

TEST_F(UpdateSpawnTest, CommandThatCannotBeSplitIsRefusedBeforeTheFork) {
    // An unclosed quote and a program of only spaces are both refused. Each attempt logs 149 then
    // 150 and nothing else.
    EXPECT_EQ(run("/bin/true", "\"unclosed", true), UPDATE_ERR_EXTERNAL_PROGRAM);
    EXPECT_EQ(run("  ", "", true), UPDATE_ERR_EXTERNAL_PROGRAM);
    EXPECT_EQ(logged_messages(), (std::vector<int>{149, 150, 149, 150}));
}

TEST_F(UpdateSpawnTest, WrappersMapFailuresTo570) {
    UpdateSession* opened = open_session();
    // The process wrapper reports a nonzero code as a failure. The self-update wrapper returns
    // UPDATE_OK and stores the code 4 in selfupdateResult.
    EXPECT_EQ(UpdateHelperSpawnProcess(opened, "MOD", script("p.sh", "exit 4").c_str(), ""),
              UPDATE_ERR_EXTERNAL_PROGRAM);
    EXPECT_EQ(UpdateHelperSpawnSelfupdate(opened, "SELFUPDATE", script("s.sh", "exit 4").c_str(), ""),
              UPDATE_OK);
    EXPECT_EQ(opened->selfupdateResult, 4);
}

// Module programs.

TEST_F(UpdateSpawnTest, ExecuteProcessRunsTheProgramFromInstallDirWithModulePaths) {
    const std::string module_dir = dir.file("vdf");
    std::string pair_name = "VDF";
    // The pairs list ends with a null entry. pair_name is a std::string so that data() gives the
    // non-const char* the struct takes.
    UpdateNameValuePair pairs[] = {{pair_name.data(), const_cast<char*>(module_dir.c_str())},
                                   {nullptr, nullptr}};
    data.moduleInstallPaths = pairs;
    const std::string body = "echo \"$1|$VDF_MODULE_INSTALL_DIR|$VDF_MODULE_PRETEST_DIR\"";
    // The program lives in the install directory, which is where the command below is resolved.
    dir.write("install/tool.sh", "#!/bin/sh\n" + body + "\n");
    ::chmod((install + "/tool.sh").c_str(), 0755);
    EXPECT_EQ(UpdateExecuteProcess(open_session(), KX_string::from("C:\\bin\\tool.sh one"), "VDF",
                                   false),
              UPDATE_OK);
    EXPECT_EQ(standard_output(),
              "one|" + module_dir + "|" + module_dir + "/kxupdate_pretest\n");
}

TEST_F(UpdateSpawnTest, ExecuteProcessWithQuotedFullPath) {
    // The directory name contains a space, so this works only if the quoted path is kept as one
    // program name.
    const std::string program = script("a dir/tool.sh", "echo \"[$1]\"");
    EXPECT_EQ(UpdateExecuteProcess(open_session(), KX_string::from("\"" + program + "\" \"x y\""),
                                   "MOD", true),
              UPDATE_OK);
    // "x y" arrives as one argument with its quotes removed.
    EXPECT_EQ(standard_output(), "[x y]\n");
}

TEST_F(UpdateSpawnTest, ExecuteProcessMissingProgramAndMirrorMode) {
    EXPECT_EQ(UpdateExecuteProcess(open_session(), KX_string::from("absent.sh"), "MOD", false),
              UPDATE_ERR_EXTERNAL_PROGRAM);
    // 133 names the program joined to the install directory, which shows that relative names are
    // resolved there.
    EXPECT_EQ(first_line(133)->args, std::vector<std::string>{install + "/absent.sh"});
    // In mirror mode, the same missing program is not an error.
    session->mirror = true;
    EXPECT_EQ(UpdateExecuteProcess(session, KX_string::from("absent.sh"), "MOD", false), UPDATE_OK);
}

struct QuoteCase {
    const char* text;
    const char* quoted;
};

class QuoteParamsTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteParamsTest, QuotesUnquotedValues) {
    KX_string text = KX_string::from(GetParam().text);
    UpdateHelperQuoteParams(&text);
    EXPECT_EQ(text.str(), GetParam().quoted);
}

// A --name=value gets its value put in quotes, and a value already quoted is kept. An empty value
// becomes "". Options without = or without the leading -- are left unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuoteParamsTest,
    ::testing::Values(QuoteCase{"--a=b --c=d", R"(--a="b" --c="d")"},
                      QuoteCase{R"(--a="b c" --d=e)", R"(--a="b c" --d="e")"},
                      QuoteCase{"-x --flag --e=", R"(-x --flag --e="")"},
                      QuoteCase{"plain=text", "plain=text"}));

}  // namespace

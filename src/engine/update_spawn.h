// Running external programs: the selfupdate's new program and the programs of modules.
//
// A program runs as a child process made with fork and exec from an argument vector (never through
// a shell), optionally with its standard output and standard error captured through pipes and
// handed to the caller's output callback, and with a time limit after which it may be stopped
// with SIGTERM.
#pragma once

#include "base/kx_string.h"

struct UpdateSession;

// Time limits of UpdateSpawnRequest::timeLimit.
inline constexpr int UPDATE_SPAWN_NO_LIMIT = -1;  // wait for the program to end
inline constexpr int UPDATE_SPAWN_NO_WAIT = 0;    // start it and return at once

// The exit status of a child process that could not execute its program.
inline constexpr int UPDATE_SPAWN_EXEC_FAILED_STATUS = 254;

struct UpdateSpawnRequest {
    const char* workingDir = nullptr;  // only logged
    const char* module = nullptr;      // only logged
    const char* program = nullptr;     // path of the program
    const char* arguments = nullptr;   // argument text, split like a command line
    int timeLimit = UPDATE_SPAWN_NO_LIMIT;  // seconds
    bool checkExitCode = false;        // an exit code other than 0 is a failure
    bool stopAtLimit = false;          // send SIGTERM when the limit has passed
    bool captureOutput = false;        // read standard output and error (not with NO_WAIT)
};

// Runs the program of `request`. 0; or 570, logged: the pipes, the fork or the wait failed, the
// command could not be split into arguments, the program ran past its limit and was stopped, or
// it failed while exit codes are checked (an exit code other than 0, or the end by a signal). The
// program's exit code (128 + the signal for a program ended by a signal) goes into *exit_code
// (optional) whenever its end was seen. The child whose program cannot be executed logs message
// 151 and ends at once with status 254, without running any clean-up of the caller.
int UpdateSpawn(UpdateSession* session, const UpdateSpawnRequest& request, int* exit_code);

// The selfupdate's new program: no time limit, exit code not checked, output captured, the exit
// code stored as the session's selfupdate result. 0, 565 as it is, any other failure 570.
int UpdateHelperSpawnSelfupdate(UpdateSession* session, const char* module, const char* program,
                                const char* arguments);
// A module's program: time limit extProgramTimeout, exit code checked, stopped at the limit,
// output captured. 0, 565 as it is, any other failure 570.
int UpdateHelperSpawnProcess(UpdateSession* session, const char* module, const char* program,
                             const char* arguments);

// Runs the module program of a command line in install mode (0 at once in mirror mode or for an
// empty line): the program is the first blank-separated word, or the text between a leading
// double quote and the first '" '; with `full_path` it is used as it stands (backslashes turned
// into "/"), otherwise it is taken from installDir by its last component. Every module install
// path M=P is passed on as the environment variables M_MODULE_INSTALL_DIR=P and
// M_MODULE_PRETEST_DIR=P/kxupdate_pretest. A missing program: (error, 570, message 133, path),
// 570. Otherwise the result of UpdateHelperSpawnProcess.
int UpdateExecuteProcess(UpdateSession* session, const KX_string& command_line, const char* module,
                         bool full_path);

// Puts double quotes around the value of every --name=value item of an argument text that does
// not start with one: "--a=b c" -> "--a=\"b\" c".
void UpdateHelperQuoteParams(KX_string* arguments);

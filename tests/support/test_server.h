// What every test server fixture shares: locating the server program, choosing a port, waiting
// until the server accepts connections, and the request log.
//
// Every server listens on 127.0.0.1 only, on a port chosen when the test runs, and keeps its
// configuration, logs and served files in its own temporary directory, so tests run in parallel.
// Name tests use "localhost": a test cannot add names to the hosts file without root side effects.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace skarpel::testing {

// User name and password that the fixtures protect their authenticated paths with.
inline constexpr const char* kTestUser = "tester";
inline constexpr const char* kTestPassword = "secret";

// One request as a server logged it.
struct LoggedRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::vector<std::pair<std::string, std::string>> headers;

    // Value of a header (name compared without case); empty when it was not sent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

// Reads a request log; a line is METHOD <tab> TARGET <tab> Name: value <tab> ..., with \xHH escapes
// in values. Headers logged as "-" were not sent.
std::vector<LoggedRequest> parse_request_log(const std::filesystem::path& log);

// Waits (up to a few seconds) until the log holds at least `count` requests and returns them all:
// some servers write their log line only after the answer has gone out.
std::vector<LoggedRequest> wait_for_requests(const std::filesystem::path& log, std::size_t count);

// The full path of a server program; throws std::runtime_error naming the package to install when
// the program is missing.
std::filesystem::path require_program(const std::string& name, const std::string& package);

// The python3 interpreter of the system, where Debian's python3 packages (pyftpdlib) are installed.
std::filesystem::path system_python3();

// The folder of the server scripts and configuration templates in the source tree.
std::filesystem::path server_scripts_dir();

// A TCP port on 127.0.0.1 that was free a moment ago, for servers that cannot be told to pick one,
// and for tests of a refused connection (nothing listens there).
// Another process may take it before the server binds it, so a fixture that uses it tries again
// with a new port when its server fails to start.
int pick_free_port();

// Waits until something accepts connections on 127.0.0.1:port. Throws std::runtime_error with the
// server's standard error when the server ends or does not accept within the time limit.
void wait_until_accepting(const BackgroundProcess& server, int port, std::string_view what,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));

// Waits until the server prints "port N" on its standard output and returns N; for servers that
// bind port 0 themselves. Throws like wait_until_accepting.
int wait_for_announced_port(const BackgroundProcess& server, std::string_view what,
                            std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace skarpel::testing

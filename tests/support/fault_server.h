// A small python3 HTTP server that misbehaves on request, for the error paths of transfers: any
// status, redirects with and without Location, a reset or a short body, a slow body, wrong or blank
// Content-Length, digest authentication, and a log of every request's headers.
//
//   FaultServer server;
//   server.url("/status/404")            -> 404 with a short body
//   server.url("/status/302?location=http://127.0.0.1:1/x")  -> redirect; without location: none
//   server.url("/bytes/1000/name.bin")   -> 200 with FaultServer::body(1000)
//   server.url("/reset/500")             -> announces 1000 bytes, sends 500, resets the connection
//   server.url("/short/500")             -> announces 600 bytes, sends 500, closes normally
//   server.url("/slow/100?after=10&delay=30")  -> sends 10 bytes, stalls 30 s, sends the rest
//   server.url("/length/10?value=abc")   -> "Content-Length: abc"; without value: no such header
//   server.url("/digest/100")            -> 100 bytes behind digest auth as kTestUser/kTestPassword
// The full list is at the top of servers/fault_server.py. The destructor stops the server.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace skarpel::testing {

class FaultServer {
public:
    // Starts the server; throws std::runtime_error with its output when it cannot start.
    FaultServer();
    ~FaultServer() = default;
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" (no trailing slash), and the same followed by `path`.
    std::string base_url() const;
    std::string url(std::string_view path) const;
    // A folder of the server's own temporary directory that tests may use for their files.
    const std::filesystem::path& root() const { return root_; }

    // The bodies the server sends: byte i is i % 251.
    static std::string body(std::size_t size);

    // Requests received so far, waiting until there are at least `count`. Every header is logged.
    std::vector<LoggedRequest> requests(std::size_t count = 1) const;

private:
    TempDir dir_;
    std::filesystem::path root_;
    int port_ = 0;
    std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace skarpel::testing

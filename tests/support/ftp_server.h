// pyftpdlib serving a directory on 127.0.0.1, for FTP transfer tests.
//
//   FtpServer server;
//   server.write("dir/file.bin", "content");
//   server.url("/dir/file.bin")                 -> "ftp://127.0.0.1:PORT/dir/file.bin" (anonymous)
//   server.url("/dir/file.bin", true)           -> with kTestUser:kTestPassword@ in the URL
//
// Anonymous users may read; kTestUser with kTestPassword may also write. Passive data connections
// use ports the system picks. The destructor stops the server.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace skarpel::testing {

class FtpServer {
public:
    // Starts the server on `root`, or on a fresh empty directory of its own when `root` is empty;
    // throws std::runtime_error when python3 or pyftpdlib is missing or the server fails.
    explicit FtpServer(const std::filesystem::path& root = {});
    ~FtpServer() = default;
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    int port() const { return port_; }
    // "ftp://127.0.0.1:PORT" (no trailing slash), with the user's credentials when asked.
    std::string base_url(bool with_credentials = false) const;
    std::string url(std::string_view path, bool with_credentials = false) const;

    // The served directory, and a helper that writes a file into it and returns its full path.
    const std::filesystem::path& root() const { return root_; }
    std::string write(std::string_view relative_path, std::string_view content) const;
    // What the server logged (logins, transfers), for assertion messages.
    std::string log() const { return process_->err(); }

private:
    TempDir dir_;
    std::filesystem::path root_;
    int port_ = 0;
    std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace skarpel::testing

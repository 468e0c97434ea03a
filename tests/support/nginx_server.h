// nginx serving a directory over HTTP and HTTPS on 127.0.0.1, for transfer tests.
//
//   NginxServer server;                                  // started, accepting connections
//   server.write("dir/file.bin", "content");             // served as <http_url()>/dir/file.bin
//   server.write("auth/file.bin", "content");            // needs basic authentication
//   run_process({"curl", "--cacert", server.ca_certificate(), server.https_url() +
//   "/dir/file.bin"});
//
// nginx runs as one foreground process with its own prefix, configuration, pid file and logs in a
// temporary directory, as root or not; the destructor stops it, also when the test failed.
// Everything under "/auth/" needs HTTP basic authentication as kTestUser / kTestPassword.
// The HTTPS certificate is signed by a certificate authority made for this server; its name is
// "localhost" unless the options give another (a wrong name, for a test that it is refused).
// nginx has no digest authentication: FaultServer has it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/test_server.h"

namespace skarpel::testing {

struct NginxOptions {
    // Name in the server certificate (CN and subjectAltName).
    std::string certificate_name = "localhost";
};

class NginxServer {
public:
    // Starts nginx on `root`, such as a repository the test has built, or on a fresh empty directory
    // of its own when `root` is empty ("/auth/" needs authentication either way). Throws
    // std::runtime_error (with nginx's own message) when it cannot start.
    explicit NginxServer(NginxOptions options = {}, const std::filesystem::path& root = {});
    ~NginxServer() = default;
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int http_port() const { return http_port_; }
    int https_port() const { return https_port_; }
    // "http://127.0.0.1:PORT" and "https://localhost:PORT" (no trailing slash). HTTPS uses the
    // name, which the certificate carries; the server listens on 127.0.0.1 only.
    std::string http_url() const;
    std::string https_url() const;

    // The served directory; files may be added while the server runs.
    const std::filesystem::path& root() const { return root_; }
    // Writes a file under root() (parent folders created) and returns its full path.
    std::string write(std::string_view relative_path, std::string_view content) const;
    // The trust store a client needs for https_url().
    const std::filesystem::path& ca_certificate() const { return ca_->certificate(); }

    // Requests answered so far, waiting until there are at least `count` (nginx writes its log line
    // after the answer). Logged headers: Host, User-Agent, Authorization, Pragma, Cache-Control,
    // Range, Accept, Accept-Encoding.
    std::vector<LoggedRequest> requests(std::size_t count = 1) const;

private:
    void write_config() const;

    TempDir dir_;
    std::filesystem::path root_;
    std::unique_ptr<TestCertificateAuthority> ca_;
    CertificateFiles certificate_;
    int http_port_ = 0;
    int https_port_ = 0;
    std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace skarpel::testing

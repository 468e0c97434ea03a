/*
 * Runs nginx as a single foreground process serving a directory over plain HTTP and over HTTPS,
 * with basic authentication under /auth/. The constructor prepares a private prefix directory
 * (temp folders, htpasswd, certificate authority and server certificate). It then loops: pick two
 * ports, rewrite nginx.conf for them, start nginx, and stop once both ports accept. Every request
 * is logged to requests.log in the tab-separated format that requests() reads back through
 * wait_for_requests.
 */
#include "support/nginx_server.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace skarpel::testing {
namespace {

// Number of starts tried before giving up when a picked port turns out to be taken.
constexpr int kStartAttempts = 5;

// One line per request: METHOD <tab> TARGET <tab> Name: value ..., "-" for a header not sent.
constexpr const char* kLogFormat =
    "'$request_method\\t$request_uri"
    "\\tHost: $http_host\\tUser-Agent: $http_user_agent\\tAuthorization: $http_authorization"
    "\\tPragma: $http_pragma\\tCache-Control: $http_cache_control\\tRange: $http_range"
    "\\tAccept: $http_accept\\tAccept-Encoding: $http_accept_encoding'";

// Directives shared by both server blocks: the document root and the /auth/ location guarded by
// the htpasswd file. The text is indented for a server block and ends with a newline.
std::string locations(const std::filesystem::path& root, const std::filesystem::path& htpasswd) {
    std::ostringstream text;
    text << "        root " << root.string() << ";\n"
         << "        location /auth/ {\n"
         << "            auth_basic \"skarpel test\";\n"
         << "            auth_basic_user_file " << htpasswd.string() << ";\n"
         << "        }\n";
    return text.str();
}

}  // namespace

NginxServer::NginxServer(NginxOptions options, const std::filesystem::path& root)
    : root_(root.empty() ? dir_.path() / "root" : std::filesystem::absolute(root)) {
    // Checked before anything is written, so a missing nginx fails at once with install advice.
    const std::filesystem::path nginx = require_program("nginx", "nginx-light");
    std::filesystem::create_directories(root_);
    // The five *_temp_path directives in write_config point below this folder instead of system
    // locations.
    std::filesystem::create_directories(dir_.path() / "temp");
    // {PLAIN} marks a password stored in clear text in nginx's htpasswd format.
    std::ofstream(dir_.path() / "htpasswd") << kTestUser << ":{PLAIN}" << kTestPassword << "\n";
    // The authority and the issued certificate share this temporary directory. The name comes from
    // options, so a test can make the HTTPS name check fail.
    ca_ = std::make_unique<TestCertificateAuthority>(dir_.path());
    certificate_ = ca_->issue(options.certificate_name);

    // Each attempt picks new ports and rewrites the configuration before starting, because the
    // ports are written into nginx.conf.
    for (int attempt = 1;; ++attempt) {
        http_port_ = pick_free_port();
        https_port_ = pick_free_port();
        write_config();
        // -p sets the prefix to the temporary directory, and -e stderr sends startup errors to
        // standard error, where the catch below looks for "Address already in use".
        process_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{nginx.string(), "-p", dir_.path().string(), "-c",
                                     dir_.file("nginx.conf"), "-e", "stderr"});
        // Only a bind conflict is retried, and at most kStartAttempts times. Any other failure,
        // such as a bad configuration, is rethrown at once with nginx's output.
        try {
            wait_until_accepting(*process_, http_port_, "nginx");
            wait_until_accepting(*process_, https_port_, "nginx");
            return;
        } catch (const std::runtime_error&) {
            // Another test may have taken a port between picking and binding it.
            if (attempt == kStartAttempts ||
                process_->err().find("Address already in use") == std::string::npos)
                throw;
        }
    }
}

// Truncates and rewrites the whole file on each call, so a retry never keeps the previous
// attempt's ports.
void NginxServer::write_config() const {
    const std::filesystem::path temp = dir_.path() / "temp";
    const std::string served = locations(root_, dir_.path() / "htpasswd");
    std::ofstream config(dir_.path() / "nginx.conf", std::ios::trunc);
    // daemon off and master_process off keep nginx a single foreground process whose state and
    // output the BackgroundProcess can see. error_log to stderr makes nginx's errors readable
    // through err().
    config << "daemon off;\n"
           << "master_process off;\n"
           << "worker_processes 1;\n"
           << "pid " << dir_.file("nginx.pid") << ";\n"
           << "error_log stderr warn;\n"
           << "events { worker_connections 512; }\n"
           << "http {\n"
           << "    default_type application/octet-stream;\n"
           << "    log_format skarpel " << kLogFormat << ";\n"
           << "    access_log " << dir_.file("requests.log") << " skarpel;\n"
           << "    client_body_temp_path " << (temp / "body").string() << ";\n"
           << "    proxy_temp_path " << (temp / "proxy").string() << ";\n"
           << "    fastcgi_temp_path " << (temp / "fastcgi").string() << ";\n"
           << "    uwsgi_temp_path " << (temp / "uwsgi").string() << ";\n"
           << "    scgi_temp_path " << (temp / "scgi").string() << ";\n"
           << "    keepalive_requests 100000;\n"
           << "    server {\n"
           << "        listen 127.0.0.1:" << http_port_ << ";\n"
           << "        server_name localhost;\n"
           << served << "    }\n"
           << "    server {\n"
           << "        listen 127.0.0.1:" << https_port_ << " ssl;\n"
           << "        server_name localhost;\n"
           << "        ssl_certificate " << certificate_.certificate.string() << ";\n"
           << "        ssl_certificate_key " << certificate_.key.string() << ";\n"
           << served << "    }\n"
           << "}\n";
    // Checked once after all insertions: a failed open or write leaves the stream in a failed
    // state.
    if (!config) throw std::runtime_error("cannot write the nginx configuration");
}

std::string NginxServer::http_url() const {
    return "http://127.0.0.1:" + std::to_string(http_port_);
}

std::string NginxServer::https_url() const {
    // Uses the name rather than the address because the certificate carries a DNS entry and no IP
    // address entries.
    return "https://localhost:" + std::to_string(https_port_);
}

std::string NginxServer::write(std::string_view relative_path, std::string_view content) const {
    // relative_path is joined under root_, and write_file creates any missing parent folders.
    return write_file(root_ / relative_path, content);
}

std::vector<LoggedRequest> NginxServer::requests(std::size_t count) const {
    // Waits up to five seconds because nginx logs a request only after answering it. Fewer than
    // count requests come back when the time runs out.
    return wait_for_requests(dir_.path() / "requests.log", count);
}

}  // namespace skarpel::testing

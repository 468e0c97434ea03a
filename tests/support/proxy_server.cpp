/*
 * Runs tinyproxy in the foreground on a free loopback port as an HTTP proxy that demands basic
 * authentication. The constructor picks a port, writes tinyproxy.conf for it and starts the
 * process. When tinyproxy does not come up, it retries with a new port, up to five attempts.
 */
#include "support/proxy_server.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace skarpel::testing {
namespace {

constexpr int kStartAttempts = 5;

}  // namespace

ProxyServer::ProxyServer() {
    const std::filesystem::path tinyproxy = require_program("tinyproxy", "tinyproxy");
    // Unlike the nginx fixture, every startup failure is retried, not only a bind conflict.
    for (int attempt = 1;; ++attempt) {
        port_ = pick_free_port();
        write_config();
        process_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{tinyproxy.string(), "-d", "-c", dir_.file("tinyproxy.conf")});
        try {
            wait_until_accepting(*process_, port_, "tinyproxy");
            return;
        } catch (const std::runtime_error&) {
            // Another test may have taken the port between picking and binding it.
            if (attempt == kStartAttempts) throw;
        }
    }
}

void ProxyServer::write_config() const {
    // Without a LogFile line tinyproxy logs to its standard streams in the foreground (-d).
    std::ofstream config(dir_.path() / "tinyproxy.conf", std::ios::trunc);
    config << "Port " << port_ << "\n"
           << "Listen 127.0.0.1\n"
           << "Timeout 30\n"
           << "LogLevel Info\n"
           << "PidFile \"" << dir_.file("tinyproxy.pid") << "\"\n"
           << "MaxClients 50\n"
           << "Allow 127.0.0.1\n"
           << "BasicAuth " << kTestUser << " " << kTestPassword << "\n"
           << "DisableViaHeader Yes\n";
    // Checked once after all writes: a failed open or write leaves the stream in a failed state.
    if (!config) throw std::runtime_error("cannot write the tinyproxy configuration");
}

std::string ProxyServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace skarpel::testing

// tinyproxy on 127.0.0.1 as a real HTTP proxy that requires basic authentication, for the proxy
// rules of transfers.
//
//   ProxyServer proxy;
//   proxy.url()                     -> "http://127.0.0.1:PORT", the proxy to give the client
//   proxy user kTestUser, password kTestPassword; without them the proxy answers 407.
//
// It forwards plain requests and tunnels CONNECT (HTTPS) to any port. The destructor stops it.
#pragma once

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace skarpel::testing {

class ProxyServer {
public:
    // Starts tinyproxy; throws std::runtime_error with its output when it is missing or fails.
    ProxyServer();
    ~ProxyServer() = default;
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    int port() const { return port_; }
    std::string url() const;
    // What tinyproxy logged so far (connections, requests), for assertion messages and checks.
    std::string log() const { return process_->out() + process_->err(); }

private:
    void write_config() const;

    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace skarpel::testing

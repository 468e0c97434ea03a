/*
 * Starts the python3 fault server as a background process, with its request log kept in the
 * server's own temporary directory. The port is taken from what the server announces, and URLs are
 * built on it. Members are destroyed in reverse order, so the process stops before its directory
 * is removed.
 */
#include "support/fault_server.h"

namespace skarpel::testing {

FaultServer::FaultServer() : root_(dir_.path() / "root") {
    std::filesystem::create_directories(root_);
    process_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
        system_python3().string(), (server_scripts_dir() / "fault_server.py").string(), "--log",
        dir_.file("requests.log"), "--user", kTestUser, "--password", kTestPassword});
    port_ = wait_for_announced_port(*process_, "the fault server");
}

std::string FaultServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string FaultServer::url(std::string_view path) const {
    return base_url() + std::string(path);
}

std::string FaultServer::body(std::size_t size) {
    std::string bytes(size, '\0');
    // For example, byte 250 is 250, byte 251 wraps to 0, and byte 300 is 49.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

std::vector<LoggedRequest> FaultServer::requests(std::size_t count) const {
    return wait_for_requests(dir_.path() / "requests.log", count);
}

}  // namespace skarpel::testing

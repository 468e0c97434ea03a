#include "support/ftp_server.h"

#include <stdexcept>

namespace skarpel::testing {

// dir_ is declared before root_, so it is constructed first and its path is usable in root_'s
// initializer.
FtpServer::FtpServer(const std::filesystem::path& root)
    : root_(root.empty() ? dir_.path() / "root" : std::filesystem::absolute(root)) {
    std::filesystem::create_directories(root_);
    const std::filesystem::path python = system_python3();
    // A missing module is reported here with install advice instead of surfacing later as a server
    // that ended before announcing its port.
    if (!run_process({python.string(), "-c", "import pyftpdlib"}).succeeded()) {
        throw std::runtime_error(python.string() +
                                 " cannot import pyftpdlib; install the Debian package "
                                 "python3-pyftpdlib (scripts/install-deps.sh)");
    }
    process_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
        python.string(), (server_scripts_dir() / "ftp_server.py").string(), "--root",
        root_.string(), "--user", kTestUser, "--password", kTestPassword});
    // Blocks until the script prints "port N", up to the default limit of 20 seconds.
    port_ = wait_for_announced_port(*process_, "the FTP server");
}

std::string FtpServer::base_url(bool with_credentials) const {
    const std::string credentials =
        with_credentials ? std::string(kTestUser) + ":" + kTestPassword + "@" : std::string();
    return "ftp://" + credentials + "127.0.0.1:" + std::to_string(port_);
}

std::string FtpServer::url(std::string_view path, bool with_credentials) const {
    // No separator is added, so callers pass a path with a leading slash, as in "/dir/file.bin".
    return base_url(with_credentials) + std::string(path);
}

std::string FtpServer::write(std::string_view relative_path, std::string_view content) const {
    return write_file(root_ / relative_path, content);
}

}  // namespace skarpel::testing

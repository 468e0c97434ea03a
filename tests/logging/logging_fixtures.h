// Shared helpers of the logging tests: resource files made by the message compiler, a fixed
// clock and host, and capturing what goes to a standard stream.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "kxrc_source.h"
#include "kxrc_writer.h"
#include "logging/kx_log_system.h"
#include "support/temp_dir.h"

namespace logging_test {

// A resource file compiled from message source lines.
inline std::string compile_messages(const skarpel::testing::TempDir& dir, const std::string& name,
                                    const std::string& source) {
    std::vector<kxrc::Message> messages;
    std::string error;
    if (!kxrc::parse_source(source, &messages, &error)) throw std::runtime_error(error);
    std::string resource;
    if (!kxrc::build_resource(messages, &resource)) throw std::runtime_error("compression");
    return dir.write(name, resource);
}

// Installs a fixed clock (15/12/2026 06:01:22), host and program path for its lifetime.
class FixedLogSystem {
public:
    explicit FixedLogSystem(std::string host = "host", std::string program = "/usr/bin/skarpel",
                            std::tm time = fixed_time()) {
        KX_LogSystem system;
        system.local_time = [time](std::tm* out) {
            *out = time;
            return true;
        };
        system.host_name = [host] { return host; };
        system.full_host_name = [host] { return host; };
        system.program_name = [program] { return program; };
        KX_LogSystem_Set(system);
    }
    ~FixedLogSystem() { KX_LogSystem_Reset(); }
    FixedLogSystem(const FixedLogSystem&) = delete;
    FixedLogSystem& operator=(const FixedLogSystem&) = delete;

    static std::tm fixed_time() {
        std::tm time{};
        time.tm_year = 2026 - 1900;
        time.tm_mon = 11;
        time.tm_mday = 15;
        time.tm_hour = 6;
        time.tm_min = 1;
        time.tm_sec = 22;
        time.tm_wday = 2;
        return time;
    }
};

// Sends a standard stream to a file until text() is called or the object goes away.
class CapturedStream {
public:
    CapturedStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
        std::fflush(nullptr);
        saved_ = ::dup(fd_);
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, fd_);
        ::close(file);
    }
    ~CapturedStream() { restore(); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    // Restores the stream and returns what was written to it.
    std::string text() {
        restore();
        return skarpel::testing::read_file(path_);
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }

    int fd_;
    std::string path_;
    int saved_ = -1;
};

}  // namespace logging_test

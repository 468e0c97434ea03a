// A session for the tests of external programs: real directories, every log line and every
// block of program output kept, and the log lines of child processes appended to a file (a
// child's own memory is lost when it ends).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/update.h"
#include "engine/update_session.h"
#include "support/update_log_recorder.h"
#include "support/update_session_fixture.h"

namespace skarpel::testing {

struct SpawnRecorder {
    std::vector<LoggedLine>* lines = nullptr;  // the lines of this process
    std::vector<std::pair<int, std::string>> output;
    std::string childLog;  // file that log lines of other processes go to
    pid_t parent = ::getpid();
};

inline int record_spawn_log(int level, int code, int message_id, void* context,
                            const char* const* args) {
    auto* recorder = static_cast<SpawnRecorder*>(context);
    if (::getpid() == recorder->parent) {
        return record_log_line(level, code, message_id, recorder->lines, args);
    }
    std::string line = std::to_string(::getpid()) + " " + std::to_string(message_id);
    for (; args != nullptr && *args != nullptr; ++args) line += std::string(" ") + *args;
    line += '\n';
    const int fd = ::open(recorder->childLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        ::close(fd);
    }
    return 0;
}

inline int record_output(const char* text, int kind, void* context) {
    static_cast<SpawnRecorder*>(context)->output.emplace_back(kind, text);
    return 0;
}

class SpawnSessionTest : public UpdateSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UpdateSessionTest::SetUp());
        std::filesystem::create_directories(temp);
        data.extProgramTimeout = 30;
        recorder.lines = &log;
        recorder.childLog = dir.file("child.log");
        data.logContext = &recorder;
        callbacks.log = record_spawn_log;
        callbacks.output = record_output;
    }

    // An executable /bin/sh script in the test's directory.
    std::string script(const std::string& name, const std::string& body) const {
        const std::string path = dir.write(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }

    SpawnRecorder recorder;
};

}  // namespace skarpel::testing

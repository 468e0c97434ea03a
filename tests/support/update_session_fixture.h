// The fixture of tests that drive an engine session on real directories: the engine started, its
// settings defaulted and pointed at the test's own install, temporary and backup directories,
// every log line kept, and the session released when the test ends (also when it failed).
// A test's fixture derives from it and sets only what is its own: servers, switches, files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/update.h"
#include "support/temp_dir.h"
#include "support/update_log_recorder.h"

namespace skarpel::testing {

class UpdateSessionTest : public TempDirTest {
protected:
    void SetUp() override {
        ASSERT_EQ(UpdateInit(), UPDATE_OK);
        ASSERT_EQ(UpdateDataInit(&data), UPDATE_OK);
        std::filesystem::create_directories(install);
        data.installDir = install.data();
        data.tempDir = temp.data();
        data.cacheDir = temp.data();
        data.backupDir = backup.data();
        // Installing and the pretest refuse to run without a message resource; the engine only
        // hands it on, so any handle does.
        data.messageResource = &log;
        data.logContext = &log;
        callbacks.log = record_log_line;
    }
    void TearDown() override { close_session(); }

    // The session of the test, opened on `data` and `callbacks` when there is none yet; null
    // (and the test failed) when it cannot be opened.
    UpdateSession* open_session() {
        if (session == nullptr) {
            EXPECT_EQ(UpdateSessionInit(&session, &callbacks, &data), UPDATE_OK);
        }
        return session;
    }
    // A fresh session on the settings as they are now.
    UpdateSession* reopen_session() {
        close_session();
        return open_session();
    }
    void close_session() {
        if (session != nullptr) UpdateSessionUninit(&session);
    }

    bool logged(int message) const { return first_line(message) != nullptr; }
    bool logged(const LoggedLine& line) const {
        for (const LoggedLine& kept : log) {
            if (kept == line) return true;
        }
        return false;
    }
    // The first line logged with `message`; null when there is none.
    const LoggedLine* first_line(int message) const {
        for (const LoggedLine& kept : log) {
            if (kept.message == message) return &kept;
        }
        return nullptr;
    }
    // The message numbers of every line, in the order they were logged.
    std::vector<int> logged_messages() const {
        std::vector<int> numbers;
        for (const LoggedLine& kept : log) numbers.push_back(kept.message);
        return numbers;
    }

    std::string install = dir.file("install");
    std::string temp = dir.file("temp");
    std::string backup = dir.file("backup");
    UpdateData data{};
    UpdateCallbacks callbacks{};
    std::vector<LoggedLine> log;
    UpdateSession* session = nullptr;
};

}  // namespace skarpel::testing

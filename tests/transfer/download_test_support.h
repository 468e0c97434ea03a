// What the download manager's tests share: settings with the engine's defaults, a log callback that
// records every message, and a manager that is released at the end of the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/update.h"
#include "transfer/download_manager.h"

namespace skarpel::testing {

struct LoggedMessage {
    int level;
    int code;
    int message_id;
    std::vector<std::string> args;
};

// Collects the messages sent to its callback; the settings' logContext points at it.
class LogRecorder {
  public:
    static int Callback(int level, int code, int message_id, void* log_context,
                        const char* const* args) {
        LoggedMessage message{level, code, message_id, {}};
        for (const char* const* arg = args; arg != nullptr && *arg != nullptr; ++arg) {
            message.args.emplace_back(*arg);
        }
        static_cast<LogRecorder*>(log_context)->messages.push_back(std::move(message));
        return 0;
    }
    // The message identifiers in the order they came.
    std::vector<int> ids() const {
        std::vector<int> result;
        for (const LoggedMessage& message : messages) result.push_back(message.message_id);
        return result;
    }
    // Every argument of every message, for checks that a text never shows.
    std::string all_args() const {
        std::string result;
        for (const LoggedMessage& message : messages) {
            for (const std::string& arg : message.args) result += arg + "\n";
        }
        return result;
    }

    std::vector<LoggedMessage> messages;
};

// A client with a Host text of the test's choosing that records the chunk sizes it is given and
// cancels at the chunk the test names.
class RecordingClient : public UpdateDownloadClient {
  public:
    KX_string HostHeaderText() const override { return KX_string::from(host_text); }

    static int Chunk(uint32_t bytes, UpdateDownloadClient* client) {
        auto* self = static_cast<RecordingClient*>(client);
        self->chunks.push_back(bytes);
        return self->chunks.size() == self->cancel_at_chunk ? 1 : 0;
    }
    uint64_t total() const {
        uint64_t sum = 0;
        for (const uint32_t bytes : chunks) sum += bytes;
        return sum;
    }

    std::string host_text;
    size_t cancel_at_chunk = 0;  // 1 for the first chunk; 0 never
    std::vector<uint32_t> chunks;
};

// The engine started once for the whole test program (libcurl's and the TLS library's set-up).
class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_EQ(UpdateInit(), UPDATE_OK); }
    void TearDown() override { UpdateUninit(); }
};

// A test with default settings, a log recorder and a manager made on demand.
class DownloadTest : public ::testing::Test {
  protected:
    DownloadTest() {
        UpdateDataInit(&settings);
        settings.logContext = &log;
    }
    ~DownloadTest() override {
        if (manager_ != nullptr) UpdateDownloadManagerUninit(&manager_);
    }

    // The manager, made with the settings as they are at the first call.
    UpdateDownloadManager* manager(UpdateDownloadChunkCallback chunk = nullptr,
                                   UpdateDownloadClient* client = nullptr) {
        if (manager_ == nullptr) {
            EXPECT_EQ(UpdateDownloadManagerInit(&manager_, &settings, &LogRecorder::Callback, chunk,
                                                client),
                      UPDATE_OK);
        }
        return manager_;
    }
    // Releases the manager, so that the next download makes a new one with the settings as they
    // are then.
    void renew_manager() {
        if (manager_ != nullptr) UpdateDownloadManagerUninit(&manager_);
    }
    int download(const std::string& source, const std::string& destination,
                 UpdateDownloadProgress* progress = nullptr, uint32_t flags = 0,
                 const std::string& connect_address = {}) {
        return UpdateDownloadManagerDownload(manager(), KX_string::from(source),
                                             KX_string::from(destination), progress, flags,
                                             KX_string::from(connect_address));
    }

    UpdateData settings{};
    LogRecorder log;

  private:
    UpdateDownloadManager* manager_ = nullptr;
};

}  // namespace skarpel::testing

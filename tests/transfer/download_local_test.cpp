// The download manager's front rules and its local-file back end, on real files.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "transfer/download_test_support.h"

namespace {

using skarpel::testing::DownloadTest;
using skarpel::testing::read_file;
using skarpel::testing::RecordingClient;
using skarpel::testing::TempDir;

// The environment runs UpdateInit before the first test and UpdateUninit after the last. gtest
// owns the object it is given, and holding the result in a namespace-scope constant makes the
// registration happen during static initialization, before any test runs.
const auto* const kEngine =
    ::testing::AddGlobalTestEnvironment(new skarpel::testing::EngineEnvironment);

// Each test gets its own temporary directory and client. The manager from DownloadTest is made at
// its first use with the settings of that moment, so the buffer size and chunk callback must be
// set before the first download or manager call.
class LocalDownloadTest : public DownloadTest {
  protected:
    TempDir dir;
    RecordingClient client;
};

TEST_F(LocalDownloadTest, CopiesTheFileInBufferSizedChunks) {
    settings.downloadBufferSize = 1024;
    const std::string content(2500, 'x');
    const std::string source = dir.write("server/file.bin", content);
    const std::string destination = dir.file("file.bin");
    manager(&RecordingClient::Chunk, &client);

    ASSERT_EQ(download(source, destination), UPDATE_OK);
    EXPECT_EQ(read_file(destination), content);
    // The 2500-byte source read through a 1024-byte buffer gives two full chunks and a last one of
    // 2500 - 2048 = 452 bytes, and no zero chunk follows a short last read.
    EXPECT_EQ(client.chunks, (std::vector<uint32_t>{1024, 1024, 452}));
    EXPECT_TRUE(log.messages.empty());
    struct stat info {};
    ASSERT_EQ(::stat(destination.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);  // a new file is the owner's alone
}

// 2048 bytes fill exactly two 1024-byte buffers, so the end of the file shows up as one more chunk
// of 0 bytes.
TEST_F(LocalDownloadTest, AFileOfWholeBuffersEndsWithAnEmptyChunk) {
    settings.downloadBufferSize = 1024;
    const std::string source = dir.write("file.bin", std::string(2048, 'y'));
    manager(&RecordingClient::Chunk, &client);
    ASSERT_EQ(download(source, dir.file("copy")), UPDATE_OK);
    EXPECT_EQ(client.chunks, (std::vector<uint32_t>{1024, 1024, 0}));
}

TEST_F(LocalDownloadTest, AnEmptySourceGivesAnEmptyDestination) {
    const std::string source = dir.write("empty", "");
    // The destination already holds text: the download must empty it, and even an empty copy
    // reports one chunk of 0 bytes.
    const std::string destination = dir.write("old", "earlier content");
    manager(&RecordingClient::Chunk, &client);
    ASSERT_EQ(download(source, destination), UPDATE_OK);
    EXPECT_EQ(read_file(destination), "");
    EXPECT_EQ(client.chunks, (std::vector<uint32_t>{0}));
}

TEST_F(LocalDownloadTest, CancelInTheFirstChunkWritesNothing) {
    const std::string source = dir.write("file", "content");
    const std::string destination = dir.file("copy");
    // Chunk returns 1 at its first call, which cancels the download; the destination reads back
    // empty and a cancel logs nothing.
    client.cancel_at_chunk = 1;
    manager(&RecordingClient::Chunk, &client);
    EXPECT_EQ(download(source, destination), UPDATE_ERR_CANCELLED);
    EXPECT_EQ(read_file(destination), "");
    EXPECT_TRUE(log.messages.empty());
}

// Each case logs one level-4 message whose first argument is the failing path. A missing source or
// a destination in a missing directory gives id 0, and a directory as source gives id 1. The
// second argument comes from the system, so it is only checked to be non-empty.
TEST_F(LocalDownloadTest, FailuresNameTheFileAndTheReason) {
    const std::string source = dir.write("file", "content");
    std::filesystem::create_directory(dir.path() / "a_directory");
    struct Case {
        std::string source;
        std::string destination;
        int message_id;
        std::string named;
    } cases[] = {
        {dir.file("missing"), dir.file("copy"), 0, dir.file("missing")},
        {source, dir.file("no_such_dir/copy"), 0, dir.file("no_such_dir/copy")},
        {dir.file("a_directory"), dir.file("copy"), 1, dir.file("a_directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        // Cleared for each case so that the size check counts only this case's message.
        log.messages.clear();
        EXPECT_EQ(download(c.source, c.destination), UPDATE_ERR_LOCAL_TRANSFER);
        ASSERT_EQ(log.messages.size(), 1u);
        const auto& message = log.messages[0];
        EXPECT_EQ(message.level, 4);
        EXPECT_EQ(message.code, UPDATE_ERR_LOCAL_TRANSFER);
        EXPECT_EQ(message.message_id, c.message_id);
        ASSERT_EQ(message.args.size(), 2u);
        EXPECT_EQ(message.args[0], c.named);
        EXPECT_FALSE(message.args[1].empty());
    }
}

// The destinations are the source spelled identically, through a ./ step, and through a hard link.
// The hard link's path text differs from the source's, so refusing it takes more than comparing
// strings. The source must keep its content after each refusal.
TEST_F(LocalDownloadTest, RefusesToCopyAFileOntoItself) {
    const std::string source = dir.write("server/file", "the only copy");
    ASSERT_EQ(::link(source.c_str(), dir.file("hard_link").c_str()), 0);
    for (const std::string& destination :
         {source, dir.file("server/./file"), dir.file("hard_link")}) {
        SCOPED_TRACE(destination);
        log.messages.clear();
        EXPECT_EQ(download(source, destination), UPDATE_ERR_LOCAL_TRANSFER);
        EXPECT_EQ(read_file(source), "the only copy");
        ASSERT_EQ(log.ids(), (std::vector<int>{0}));
        EXPECT_EQ(log.messages[0].args[0], destination);
    }
}

// Capitalised http, https and ftp schemes are refused, as are file URLs, relative paths and other
// schemes, each with one message of id 22 and no arguments.
TEST_F(LocalDownloadTest, SourcesThatAreNeitherUrlsNorAbsolutePaths) {
    for (const char* source :
         {"HTTP://127.0.0.1/file", "Https://127.0.0.1/file", "FTP://127.0.0.1/file",
          "file:///etc/hostname", "relative/path", "smb://server/share"}) {
        SCOPED_TRACE(source);
        log.messages.clear();
        EXPECT_EQ(download(source, dir.file("copy")), UPDATE_ERR_UNSUPPORTED_SOURCE);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].code, UPDATE_ERR_UNSUPPORTED_SOURCE);
        EXPECT_EQ(log.messages[0].message_id, 22);
        EXPECT_TRUE(log.messages[0].args.empty());
    }
}

// A server list may mix local directories and network servers: one manager serves both.
TEST_F(LocalDownloadTest, OneManagerServesLocalPathsAndUrls) {
    const std::string source = dir.write("file", "content");
    ASSERT_EQ(download(source, dir.file("copy")), UPDATE_OK);
    // Nothing listens on port 9: the network back end reports the server as unreachable.
    EXPECT_EQ(download("http://127.0.0.1:9/file", dir.file("copy2")),
              UPDATE_ERR_SERVER_UNREACHABLE);
    // A local download after the failed network one still succeeds, so a failure in one back end
    // leaves the other usable.
    ASSERT_EQ(download(source, dir.file("copy3")), UPDATE_OK);
    EXPECT_EQ(read_file(dir.file("copy3")), "content");
}

TEST_F(LocalDownloadTest, RefusesMissingArguments) {
    // A null manager, an empty string or a null KX_string each give UPDATE_ERR_INVALID_ARGUMENT,
    // and Uninit refuses both a null pointer and a pointer to a null manager.
    UpdateDownloadManager* made = nullptr;
    EXPECT_EQ(UpdateDownloadManagerInit(nullptr, &settings, nullptr, nullptr, nullptr),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateDownloadManagerInit(&made, nullptr, nullptr, nullptr, nullptr),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateDownloadManagerDownload(nullptr, KX_string::from("/a"), KX_string::from("/b"),
                                            nullptr, 0),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(download("", dir.file("copy")), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(download(dir.write("file", "x"), ""), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateDownloadManagerDownload(manager(), KX_string(nullptr), KX_string::from("/b"),
                                            nullptr, 0),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateDownloadManagerUninit(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateDownloadManagerUninit(&made), UPDATE_ERR_INVALID_ARGUMENT);
}

// A buffer of no bytes would make the copy loop for ever.
TEST_F(LocalDownloadTest, RefusesABufferSizeOfZeroOrLess) {
    // Both 0 and a negative size are refused by the manager, which logs id 103 and leaves the out
    // pointer null. The file and curl back ends refuse them too, but they get no log callback, so
    // only their results are checked.
    for (const int size : {0, -1}) {
        settings.downloadBufferSize = size;
        log.messages.clear();
        UpdateDownloadManager* made = nullptr;
        EXPECT_EQ(UpdateDownloadManagerInit(
                      &made, &settings, &skarpel::testing::LogRecorder::Callback, nullptr, nullptr),
                  UPDATE_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(log.ids(), (std::vector<int>{103}));
        UpdateDownloadManagerFile* file = nullptr;
        EXPECT_EQ(UpdateDownloadManagerFileInit(&file, &settings, nullptr, nullptr, nullptr),
                  UPDATE_ERR_INVALID_ARGUMENT);
        UpdateDownloadManagerCurl* curl = nullptr;
        EXPECT_EQ(UpdateDownloadManagerCurlInit(&curl, &settings, nullptr, nullptr, nullptr),
                  UPDATE_ERR_INVALID_ARGUMENT);
    }
}

}  // namespace

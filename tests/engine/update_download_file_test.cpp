// The engine's single download outside a session, from a local directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/update.h"
#include "support/compressed_files.h"
#include "support/temp_dir.h"
#include "transfer/download_test_support.h"

namespace {

namespace fs = std::filesystem;
using skarpel::testing::LogRecorder;
using skarpel::testing::read_file;

// Each test gets a freshly initialised library and a default record, and the library is stopped
// again afterwards.
class UpdateDownloadFileTest : public skarpel::testing::TempDirTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(UpdateInit(), UPDATE_OK);
        UpdateDataInit(&data);
        // UpdateDataInit sets installMode to 1, so without this reset every download in this
        // fixture would also try to unpack its file.
        data.installMode = false;  // a plain copy, unless a test asks for unpacking
    }
    void TearDown() override { UpdateUninit(); }

    // The recorder is passed as the call's own log context, separate from data.logContext, so the
    // messages it collects come from this call only.
    int download(const std::string& source, const std::string& destination) {
        return UpdateDownloadFile(source.c_str(), destination.c_str(), &data,
                                  &LogRecorder::Callback, &log);
    }

    UpdateData data{};
    LogRecorder log;
};

TEST_F(UpdateDownloadFileTest, CreatesTheParentDirectoryAndCopies) {
    const std::string source = dir.write("server/file.txt", "content");
    const std::string destination = dir.file("out/sub/file.txt");
    ASSERT_EQ(download(source, destination), UPDATE_OK);
    EXPECT_EQ(read_file(destination), "content");
    // The missing parent directories are created with owner-only permissions: masked with
    // perms::all, the mode must be exactly owner_all.
    EXPECT_EQ(fs::status(dir.file("out/sub")).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(UpdateDownloadFileTest, ReportsWithTheCallersLogContext) {
    const std::string missing = dir.file("server/missing");
    data.logContext = nullptr;  // the context given to the call is the one used
    // A source that does not exist gives UPDATE_ERR_LOCAL_TRANSFER and a single message with id 0,
    // whose first argument is the source path.
    EXPECT_EQ(download(missing, dir.file("out")), UPDATE_ERR_LOCAL_TRANSFER);
    ASSERT_EQ(log.ids(), (std::vector<int>{0}));
    EXPECT_EQ(log.messages[0].args[0], missing);
}

// Because blocker is a regular file, creating blocker/sub fails with ENOTDIR. The message carries
// that errno as its code and the directory it tried to make as its argument, not the final file
// path.
TEST_F(UpdateDownloadFileTest, AParentThatCannotBeMadeGives549) {
    const std::string source = dir.write("file", "content");
    const std::string blocker = dir.write("blocker", "a file, not a directory");
    EXPECT_EQ(download(source, blocker + "/sub/file"), UPDATE_ERR_DOWNLOAD_FILE);
    ASSERT_EQ(log.ids(), (std::vector<int>{9}));
    EXPECT_EQ(log.messages[0].code, ENOTDIR);
    EXPECT_EQ(log.messages[0].args[0], blocker + "/sub");
}

// In install mode the file is also unpacked, beside itself without its last extension.
TEST_F(UpdateDownloadFileTest, InstallModeUnpacksBesideTheDownload) {
    const std::string content = "the unpacked content, long enough to be worth packing";
    const struct {
        const char* name;
        std::string packed;
    } cases[] = {
        {"file.txt.gz", skarpel::testing::gzip_member(content)},
        {"file.txt.lz", skarpel::testing::lz_file(content)},
    };
    data.installMode = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output directory is cleared between cases, so the second case cannot pass on a file
        // left by the first.
        fs::remove_all(dir.file("out"));
        const std::string source = dir.write(std::string("server/") + c.name, c.packed);
        ASSERT_EQ(download(source, dir.file(std::string("out/") + c.name)), UPDATE_OK);
        // Only the last extension is dropped: file.txt.gz and file.txt.lz both unpack to
        // out/file.txt.
        EXPECT_EQ(read_file(dir.file("out/file.txt")), content);
        // The packed download stays in place next to the unpacked file.
        EXPECT_EQ(read_file(dir.file(std::string("out/") + c.name)), c.packed);
    }
    // A download that is no archive fails with the archive manager's code.
    const std::string plain = dir.write("server/plain.txt", content);
    EXPECT_EQ(download(plain, dir.file("out/plain.txt")), UPDATE_ERR_UNKNOWN_ARCHIVE);
}

// Null source, destination or record is refused with UPDATE_ERR_INVALID_ARGUMENT. Once the library
// is stopped, even a valid copy gives UPDATE_ERR_NOT_INITIALIZED, and the later TearDown call to
// UpdateUninit has nothing left to undo.
TEST_F(UpdateDownloadFileTest, RefusesMissingArgumentsAndAStoppedLibrary) {
    EXPECT_EQ(UpdateDownloadFile(nullptr, "/b", &data, nullptr, nullptr),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateDownloadFile("/a", nullptr, &data, nullptr, nullptr),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateDownloadFile("/a", "/b", nullptr, nullptr, nullptr),
              UPDATE_ERR_INVALID_ARGUMENT);
    UpdateUninit();
    EXPECT_EQ(download(dir.write("file", "x"), dir.file("copy")), UPDATE_ERR_NOT_INITIALIZED);
}

}  // namespace

// The file a download writes: gathered writes, a fresh start for a second transfer, close errors.
#include "transfer/download_destination.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"

namespace {

using skarpel::testing::read_file;
using skarpel::testing::TempDirTest;

// The fixture supplies dir, a temporary directory for the files written here.
class DownloadDestinationTest : public TempDirTest {};

TEST_F(DownloadDestinationTest, BufferedBlocksOfEverySizeArriveInOrder) {
    // The block sizes fall below, at and above 16 and include empty blocks, so with each buffer
    // size some writes fit the buffer and others overflow it.
    for (const size_t buffer_size : {size_t{0}, size_t{1}, size_t{16}}) {
        SCOPED_TRACE(buffer_size);
        const std::string path = dir.file("out" + std::to_string(buffer_size));
        DownloadDestination output;
        ASSERT_EQ(output.Open(path.c_str(), buffer_size), 0);
        std::string expected;
        for (const size_t size : {3, 16, 0, 40, 15, 1, 16}) {
            // The letter follows the running length, so a block written out of order shows. For
            // example, the second block starts after 3 bytes and is all 'd'.
            const std::string block(size, static_cast<char>('a' + expected.size() % 26));
            ASSERT_EQ(output.Write(block.data(), block.size()), 0);
            expected += block;
        }
        ASSERT_EQ(output.Close(), 0);
        EXPECT_EQ(read_file(path), expected);
    }
}

TEST_F(DownloadDestinationTest, RestartEmptiesTheFileAndTheBuffer) {
    const std::string path = dir.write("out", "an earlier download");
    DownloadDestination output;
    ASSERT_EQ(output.Open(path.c_str(), 8), 0);
    // Open truncates an existing file before anything is written.
    EXPECT_EQ(read_file(path), "");  // truncated at once
    ASSERT_EQ(output.Write("first transfer, partly written", 30), 0);
    // With an 8-byte buffer, part of the 30 bytes is already on disk and part still buffered;
    // Restart must drop both, leaving only "second".
    ASSERT_EQ(output.Restart(), 0);
    ASSERT_EQ(output.Write("second", 6), 0);
    ASSERT_EQ(output.Close(), 0);
    EXPECT_EQ(read_file(path), "second");
}

TEST_F(DownloadDestinationTest, ANewFileIsTheOwnersAloneAndAnUnopenableOneGivesItsError) {
    const std::string path = dir.file("new");
    DownloadDestination output;
    ASSERT_EQ(output.Open(path.c_str(), 0), 0);
    ASSERT_EQ(output.Close(), 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // A newly created file gets read and write for its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // When the file cannot be opened, Open returns the errno value, here for a missing parent
    // directory.
    EXPECT_EQ(output.Open(dir.file("missing/new").c_str(), 0), ENOENT);
}

// A full disk shows only when the buffer is written out: Close reports it.
TEST_F(DownloadDestinationTest, AFailedFinalWriteIsReported) {
    // /dev/full opens fine but refuses every write with ENOSPC. The 8 bytes fit the 64-byte
    // buffer, so Write succeeds and only Close, writing them out, meets the error.
    DownloadDestination output;
    ASSERT_EQ(output.Open("/dev/full", 64), 0);
    ASSERT_EQ(output.Write("buffered", 8), 0);
    EXPECT_EQ(output.Close(), ENOSPC);
}

}  // namespace

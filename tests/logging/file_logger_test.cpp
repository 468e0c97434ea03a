/*
 * Checks the file logger and its rotating variant through their C-style entry points. A
 * KX_FileLogger opens its file lazily at the first logged line and truncates it at most once per
 * logger life when asked. It creates the file owner-only and, with the keep-open flag, stays open
 * between lines. A logger built on a descriptor never closes that descriptor. KX_FileLoggerEx adds
 * numbered generations: Rotate moves each existing generation up one place, drops the one past the
 * kept count, moves the live file to .001 and opens a fresh one. A nonzero size limit triggers
 * this before writing once the file has reached the limit.
 */
#include "logging/kx_file_logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

using skarpel::testing::read_file;
using skarpel::testing::TempDirTest;

class FileLoggerTest : public TempDirTest {
protected:
    // Every test logs to app.log inside the fixture's temporary directory.
    std::string log_path() const { return dir.file("app.log"); }
};

TEST_F(FileLoggerTest, TruncatesOnceThenAppendsWithOrWithoutKeepOpen) {
    // Both passes start from a file holding an old run's text.
    for (const uint32_t keep_open : {0u, KX_LOGGER_FLAG_KEEP_OPEN}) {
        dir.write("app.log", "old run\n");
        std::unique_ptr<KX_FileLogger> logger;
        ASSERT_EQ(KX_FileLogger_Constructor(&logger, KX_string::from(log_path())), 0);
        KX_Logger_SetFlags(logger.get(), KX_LOGGER_FLAG_TRUNCATE | keep_open);
        EXPECT_FALSE(logger->is_open());  // opened at the first line only
        EXPECT_EQ(logger->DoLog(1, 2, "one\n"), 0);
        // Only with keep-open does the file stay open after a line; otherwise it is closed and
        // reopened for the next one.
        EXPECT_EQ(logger->is_open(), keep_open != 0);
        EXPECT_EQ(logger->DoLog(1, 2, "two\n"), 0);
        // A reopen in the same life must not start the file again.
        EXPECT_EQ(KX_FileLogger_Close(logger.get()), 0);
        // This line reopens the file after the explicit Close. The old run's text is gone but
        // "one" and "two" remain, so truncation happened at the first open only.
        EXPECT_EQ(logger->DoLog(1, 2, "three\n"), 0);
        // Destroying the logger closes its file so the whole content can be read.
        logger.reset();
        EXPECT_EQ(read_file(log_path()), "one\ntwo\nthree\n") << keep_open;
    }
}

TEST_F(FileLoggerTest, AppendsWithoutTruncateFlag) {
    dir.write("app.log", "old run\n");
    std::unique_ptr<KX_FileLogger> logger;
    ASSERT_EQ(KX_FileLogger_Constructor(&logger, KX_string::from(log_path())), 0);
    // Without KX_LOGGER_FLAG_TRUNCATE, the logger appends to whatever the file holds.
    logger->DoLog(1, 2, "new\n");
    logger.reset();
    EXPECT_EQ(read_file(log_path()), "old run\nnew\n");
}

TEST_F(FileLoggerTest, CreatesPrivateFiles) {
    ::umask(022);
    std::unique_ptr<KX_FileLogger> logger;
    ASSERT_EQ(KX_FileLogger_Constructor(&logger, KX_string::from(log_path())), 0);
    ASSERT_EQ(logger->DoLog(1, 2, "secret user name\n"), 0);
    struct stat info {};
    ASSERT_EQ(::stat(log_path().c_str(), &info), 0);
    // With umask 022, a file created with mode 0666 would come out 0644, so 0600 shows the logger
    // itself asks for owner-only permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileLoggerTest, OpenExistingFlagNeverCreates) {
    std::unique_ptr<KX_FileLogger> logger;
    ASSERT_EQ(KX_FileLogger_Constructor(&logger, KX_string::from(log_path())), 0);
    KX_Logger_SetFlags(logger.get(), KX_LOGGER_FLAG_OPEN_EXISTING);
    // With the open-existing flag, a missing file gives ENOENT and the line is lost instead of the
    // file being created.
    EXPECT_EQ(logger->DoLog(1, 2, "lost\n"), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(log_path()));
    dir.write("app.log", "");
    EXPECT_EQ(logger->DoLog(1, 2, "kept\n"), 0);  // the next line tries again
    logger.reset();
    EXPECT_EQ(read_file(log_path()), "kept\n");
}

TEST_F(FileLoggerTest, OpenFailureIsReported) {
    std::unique_ptr<KX_FileLogger> logger;
    ASSERT_EQ(KX_FileLogger_Constructor(&logger, KX_string::from(dir.file("missing/app.log"))), 0);
    // Construction only stores the path, so the missing directory is noticed at the first line and
    // again at an explicit open, both with ENOENT.
    EXPECT_EQ(logger->DoLog(1, 2, "x\n"), ENOENT);
    EXPECT_EQ(KX_FileLogger_Open(logger.get()), ENOENT);
    EXPECT_EQ(KX_FileLogger_Open(nullptr), 22);
}

TEST_F(FileLoggerTest, ExternalDescriptorIsNeverClosed) {
    const int fd = ::open(log_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
        std::unique_ptr<KX_FileLogger> logger;
        // Constructor2 wraps an already open descriptor. Close leaves it open, so later lines
        // still reach the same file.
        ASSERT_EQ(KX_FileLogger_Constructor2(&logger, fd), 0);
        EXPECT_EQ(logger->DoLog(1, 2, "a\n"), 0);
        EXPECT_EQ(KX_FileLogger_Close(logger.get()), 0);
        EXPECT_EQ(logger->DoLog(1, 2, "b\n"), 0);
    }
    EXPECT_EQ(::write(fd, "c\n", 2), 2);  // still open after the logger is gone
    ::close(fd);
    EXPECT_EQ(read_file(log_path()), "a\nb\nc\n");
    std::unique_ptr<KX_FileLogger> logger;
    // A negative descriptor is refused at construction.
    EXPECT_EQ(KX_FileLogger_Constructor2(&logger, -1), 22);
}

TEST_F(FileLoggerTest, RotationMovesEveryGenerationUpAndDropsTheOldest) {
    dir.write("app.log", "live");
    // Fills all nine generations, .001 to .009, each named with three digits.
    for (int i = 1; i <= 9; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "app.log.%03d", i);
        dir.write(name, "gen" + std::to_string(i));
    }
    std::unique_ptr<KX_FileLoggerEx> logger;
    // A size limit of 0 means only the explicit Rotate below moves files, and 9 generations are
    // kept.
    ASSERT_EQ(KX_FileLoggerEx_Constructor(&logger, KX_string::from(log_path()), 0, 9), 0);
    KX_FileLoggerEx_Rotate(logger.get());
    EXPECT_TRUE(logger->is_open());
    // After Rotate the logger has a fresh, empty app.log open.
    EXPECT_EQ(read_file(log_path()), "");
    EXPECT_EQ(read_file(dir.file("app.log.001")), "live");
    for (int i = 2; i <= 9; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "app.log.%03d", i);
        // Each generation moved up one place, so .002 holds what .001 held and so on up to .009.
        // The old .009 is dropped and no .010 appears.
        EXPECT_EQ(read_file(dir.file(name)), "gen" + std::to_string(i - 1)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("app.log.010")));
}

TEST_F(FileLoggerTest, RotationSkipsMissingGenerationsAndZeroKeepsNothing) {
    dir.write("app.log", "live");
    dir.write("app.log.002", "two");
    std::unique_ptr<KX_FileLoggerEx> logger;
    ASSERT_EQ(KX_FileLoggerEx_Constructor(&logger, KX_string::from(log_path()), 0, 3), 0);
    // With 3 kept, only existing generations move: .002 becomes .003, the live file becomes .001,
    // and no empty .002 is made.
    KX_FileLoggerEx_Rotate(logger.get());
    EXPECT_EQ(read_file(dir.file("app.log.001")), "live");
    EXPECT_EQ(read_file(dir.file("app.log.003")), "two");
    EXPECT_FALSE(std::filesystem::exists(dir.file("app.log.002")));

    std::unique_ptr<KX_FileLoggerEx> keeps_none;
    ASSERT_EQ(KX_FileLoggerEx_Constructor(&keeps_none, KX_string::from(dir.file("other.log")), 0, 0), 0);
    dir.write("other.log", "stays");
    // A kept count of 0 makes Rotate leave the live file as it is.
    KX_FileLoggerEx_Rotate(keeps_none.get());
    EXPECT_EQ(read_file(dir.file("other.log")), "stays");
}

TEST_F(FileLoggerTest, KeptFilesAreCappedAt999) {
    // Pairs of given and stored counts: anything above 999 is stored as 999, and smaller counts
    // are stored as given.
    const std::pair<uint32_t, uint32_t> cases[] = {{1500, 999}, {1000, 999}, {999, 999}, {9, 9}};
    for (const auto& [given, stored] : cases) {
        std::unique_ptr<KX_FileLoggerEx> logger;
        ASSERT_EQ(KX_FileLoggerEx_Constructor(&logger, KX_string::from(log_path()), 0, given), 0);
        EXPECT_EQ(logger->kept_files(), stored);
    }
}

TEST_F(FileLoggerTest, SizeLimitRotatesBeforeTheLineThatWouldExceedIt) {
    std::unique_ptr<KX_FileLoggerEx> logger;
    // A limit of 10 bytes with 2 generations kept.
    ASSERT_EQ(KX_FileLoggerEx_Constructor(&logger, KX_string::from(log_path()), 10, 2), 0);
    logger->DoLog(1, 2, "12345\n");       // 6 bytes
    EXPECT_FALSE(KX_FileLoggerEx_MaxFileSizeReached(logger.get()));
    // A line is written whole even when it takes the file past the limit; only the next line sees
    // the limit reached.
    logger->DoLog(1, 2, "abcdef\n");      // 13 bytes: limit reached
    EXPECT_TRUE(KX_FileLoggerEx_MaxFileSizeReached(logger.get()));
    logger->DoLog(1, 2, "next\n");        // rotates first
    logger.reset();
    // "next\n" went to a fresh file after rotation, and .001 holds the two earlier lines.
    EXPECT_EQ(read_file(log_path()), "next\n");
    EXPECT_EQ(read_file(dir.file("app.log.001")), "12345\nabcdef\n");
}

TEST_F(FileLoggerTest, SizeLimitSeesAnAppendedFileThatIsAlreadyFull) {
    // A reopened (appending) file reports offset 0 until written: the size must come from the file.
    dir.write("app.log", "0123456789 old content\n");
    std::unique_ptr<KX_FileLoggerEx> logger;
    ASSERT_EQ(KX_FileLoggerEx_Constructor(&logger, KX_string::from(log_path()), 10, 1), 0);
    // The 23-byte file already exceeds the limit of 10, so this first line rotates before it is
    // written.
    logger->DoLog(1, 2, "new\n");
    logger.reset();
    EXPECT_EQ(read_file(log_path()), "new\n");
    EXPECT_EQ(read_file(dir.file("app.log.001")), "0123456789 old content\n");
}

TEST_F(FileLoggerTest, ZeroSizeLimitNeverRotates) {
    std::unique_ptr<KX_FileLoggerEx> logger;
    ASSERT_EQ(KX_FileLoggerEx_Constructor(&logger, KX_string::from(log_path()), 0, 9), 0);
    const std::string big(100000, 'x');
    for (int i = 0; i < 3; ++i) logger->DoLog(1, 2, "%s\n", big.c_str());
    EXPECT_FALSE(KX_FileLoggerEx_MaxFileSizeReached(logger.get()));
    logger.reset();
    // 100000 x characters plus a newline, three times, make 300003 bytes in one file with no .001,
    // because a limit of 0 turns size checks off.
    EXPECT_EQ(read_file(log_path()).size(), 3 * (big.size() + 1));
    EXPECT_FALSE(std::filesystem::exists(dir.file("app.log.001")));
}

}  // namespace

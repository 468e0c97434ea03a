/*
 * Tests the console output helpers: KX_conv_file_write and KX_conv_console_write must write every
 * byte to a descriptor or a stream and return the errno of the first failing write. It also tests
 * that KX_console_size_get falls back to COLUMNS and LINES when standard output is not a terminal.
 * ScopedEnv and StdoutNotATerminal restore the environment and standard output on scope exit, so
 * no case leaks into the next.
 */
#include "base/kx_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using skarpel::testing::TempDirTest;
using skarpel::testing::read_file;

using ConsoleWrite = TempDirTest;

TEST_F(ConsoleWrite, WritesEveryByteToDescriptorsAndStreams) {
    // A 1 MiB tail checks that text much larger than one buffer still arrives whole.
    const std::string big(1 << 20, 'z');
    const KX_string text = KX_string::from("line one\nline two\n" + big);
    const std::string fd_path = dir.file("fd.txt");
    const std::string stream_path = dir.file("stream.txt");

    const int fd = ::open(fd_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(KX_conv_file_write(fd, text), 0);
    // A null KX_string counts as empty output and succeeds.
    EXPECT_EQ(KX_conv_console_write(fd, KX_string(nullptr)), 0);
    ::close(fd);
    EXPECT_EQ(read_file(fd_path), text.str());

    std::FILE* stream = std::fopen(stream_path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(KX_conv_console_write(stream, text), 0);
    // Flushed already: the bytes are in the file before the stream is closed.
    EXPECT_EQ(read_file(stream_path), text.str());
    std::fclose(stream);
}

TEST(ConsoleWriteErrors, ReportTheFirstFailingWrite) {
    const KX_string text = KX_string::from("text");
    EXPECT_EQ(KX_conv_file_write(-1, text), EBADF);
    EXPECT_EQ(KX_conv_file_write(static_cast<std::FILE*>(nullptr), text), EINVAL);

    // Every write to /dev/full fails with ENOSPC. The test is skipped where that device does not
    // exist.
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(KX_conv_file_write(full, text), ENOSPC);
    ::close(full);
    std::FILE* stream = std::fopen("/dev/full", "w");
    ASSERT_NE(stream, nullptr);
    // A 4-byte stream write fails only when the buffer is flushed, so this also shows that the
    // call flushes.
    EXPECT_EQ(KX_conv_console_write(stream, text), ENOSPC);
    std::fclose(stream);
}

// Sets or removes an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // The old value is saved before it is overwritten. Using optional keeps "unset" apart from an
    // empty value.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name); old != nullptr) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Points standard output at a regular file, so that it is no terminal, for the object's lifetime.
class StdoutNotATerminal {
public:
    // The original descriptor is saved before the redirect, and flushing first sends pending
    // output to the real standard output.
    StdoutNotATerminal() : saved_(::dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~StdoutNotATerminal() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    StdoutNotATerminal(const StdoutNotATerminal&) = delete;
    StdoutNotATerminal& operator=(const StdoutNotATerminal&) = delete;

private:
    int saved_;
};

struct SizeCase {
    const char* columns;
    const char* lines;
    int result;
    int expected_columns;
    int expected_rows;
};

TEST(ConsoleSize, FallsBackToTheEnvironmentWithoutATerminal) {
    // Width and height start at 7 and 9 so that the failing cases can prove the outputs stay
    // unchanged.
    const std::vector<SizeCase> cases = {
        {"100", "40", 0, 100, 40},
        {"0x64", "050", 0, 100, 40},     // base 0: hexadecimal and octal
        {"100", nullptr, -1, 7, 9},      // both are needed; outputs stay unchanged
        {nullptr, "40", -1, 7, 9},
        {"100x", "40", -1, 7, 9},        // nothing may follow the number
        {"", "40", -1, 7, 9},
        {"99999999999", "40", -1, 7, 9},  // does not fit
    };
    StdoutNotATerminal no_terminal;
    for (const SizeCase& c : cases) {
        // These guards are destroyed at the end of each iteration, in reverse order, restoring
        // both variables.
        ScopedEnv columns("COLUMNS", c.columns);
        ScopedEnv lines("LINES", c.lines);
        int width = 7;
        int height = 9;
        EXPECT_EQ(KX_console_size_get(&width, &height), c.result)
            << (c.columns ? c.columns : "unset") << " " << (c.lines ? c.lines : "unset");
        EXPECT_EQ(width, c.expected_columns);
        EXPECT_EQ(height, c.expected_rows);
    }
    // Null output pointers fail with -1.
    EXPECT_EQ(KX_console_size_get(nullptr, nullptr), -1);
}

}  // namespace

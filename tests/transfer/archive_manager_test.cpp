// The archive manager on gzip and "lz" files made by the test with zlib and liblzma.
#include "transfer/archive_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/archive_lzma_decoder.h"
#include "support/compressed_files.h"
#include "transfer/local_file_io.h"
#include "support/update_log_recorder.h"

namespace {

using skarpel::testing::gzip_member;
using skarpel::testing::kLzUnknownSize;
using skarpel::testing::LoggedLine;
using skarpel::testing::lz_file;
using skarpel::testing::lz_header;
using skarpel::testing::lzma_raw_stream;
using skarpel::testing::LzOptions;
using skarpel::testing::read_file;
using skarpel::testing::x86_like_bytes;

// Drives the archive manager's uncompress entry point end to end on files the test builds itself.
// Each test writes a compressed file into its own temporary directory and asks the manager to
// expand it into "out". It then compares the output bytes with the plain text, and compares the
// lines the log recorder collected with the expected ones. The fixture opens one manager per test,
// with settings whose log context points at `logged`, and closes it again afterwards. Header
// fields of the "lz" files (properties, dictionary size, announced size, end marker, filter byte)
// are varied to reach each decoder path. kError is the level every expected failure line carries.
constexpr int kError = 4;

// Converts a test path into the KX_string the manager's C interface takes.
KX_string Text(const std::string& text) { return KX_string::from(text); }

class ArchiveManagerTest : public skarpel::testing::TempDirTest {
protected:
    void SetUp() override {
        // Set before Init, so every line logged from then on is appended to this fixture's vector.
        settings.logContext = &logged;
        ASSERT_EQ(UpdateArchiveManagerInit(&manager, &settings, skarpel::testing::record_log_line),
                  UPDATE_OK);
    }
    // Runs after every test, so each test also checks that closing the manager made in SetUp
    // succeeds.
    void TearDown() override { EXPECT_EQ(UpdateArchiveManagerUninit(&manager), UPDATE_OK); }

    // Writes `content` under `name` and uncompresses it into "out"; the result.
    int Uncompress(const std::string& name, const std::string& content) {
        // The name given here picks the back end, because the manager chooses the format from the
        // end of the source path. dir.write returns the full path it wrote.
        return UpdateArchiveManagerUncompress(manager, Text(dir.write(name, content)),
                                              Text(Out()));
    }
    std::string Out() const { return dir.file("out"); }

    // Value-initialized, so every field the test does not set starts at zero.
    UpdateData settings{};
    std::vector<LoggedLine> logged;
    UpdateArchiveManager* manager = nullptr;
};

TEST_F(ArchiveManagerTest, TheEndOfTheNameChoosesTheFormat) {
    const std::string data = "plain content of an update file\n";
    const struct {
        const char* name;
        std::string content;
        int result;
    } cases[] = {
        {"file.gz", gzip_member(data), UPDATE_OK},
        {"file.tgz", gzip_member(data), UPDATE_OK},  // ends in "gz" all the same
        {"file.lz", lz_file(data), UPDATE_OK},
        {"file.GZ", gzip_member(data), UPDATE_ERR_UNKNOWN_ARCHIVE},  // the case counts
        {"file.zip", gzip_member(data), UPDATE_ERR_UNKNOWN_ARCHIVE},
    };
    // All cases reuse "out", so matching output after each success shows the file was rewritten,
    // not appended to.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so that the comparison below sees only this case's lines.
        logged.clear();
        ASSERT_EQ(Uncompress(c.name, c.content), c.result);
        if (c.result == UPDATE_OK) {
            EXPECT_EQ(read_file(Out()), data);
            EXPECT_TRUE(logged.empty());
        } else {
            // An unrecognised ending logs exactly one line, with the result as its code, message
            // 14 and no arguments.
            EXPECT_EQ(logged, (std::vector<LoggedLine>{{kError, c.result, 14, {}}}));
        }
    }
}

// Each bad argument is refused with UPDATE_ERR_INVALID_ARGUMENT, and none of them logs, as the
// empty `logged` at the end shows.
TEST_F(ArchiveManagerTest, ArgumentsAreChecked) {
    const KX_string source = Text(dir.write("file.gz", gzip_member("x")));
    EXPECT_EQ(UpdateArchiveManagerUncompress(nullptr, source, Text(Out())),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateArchiveManagerUncompress(manager, KX_string(), Text(Out())),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateArchiveManagerUncompress(manager, source, KX_string()),
              UPDATE_ERR_INVALID_ARGUMENT);

    UpdateArchiveManager* other = nullptr;
    EXPECT_EQ(UpdateArchiveManagerInit(nullptr, &settings, nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateArchiveManagerInit(&other, nullptr, nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateArchiveManagerUninit(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    // A pointer to a manager pointer that is still null is refused like a null pointer.
    EXPECT_EQ(UpdateArchiveManagerUninit(&other), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(logged.empty());
}

// Opens and closes each back end directly. Uninit clears the caller's pointer, so a second Uninit
// through the same variable is refused instead of releasing twice.
TEST_F(ArchiveManagerTest, BackEndsAreReleasedWithTheirReference) {
    UpdateArchiveManagerZlib* zlib = nullptr;
    UpdateArchiveManager7z* lzma = nullptr;
    // A null log callback is accepted here.
    ASSERT_EQ(UpdateArchiveManagerZlibInit(&zlib, &settings, nullptr), UPDATE_OK);
    ASSERT_EQ(UpdateArchiveManager7zInit(&lzma, &settings, nullptr), UPDATE_OK);
    EXPECT_EQ(UpdateArchiveManagerZlibUninit(&zlib), UPDATE_OK);
    EXPECT_EQ(UpdateArchiveManager7zUninit(&lzma), UPDATE_OK);
    EXPECT_EQ(zlib, nullptr);
    EXPECT_EQ(lzma, nullptr);
    EXPECT_EQ(UpdateArchiveManagerZlibUninit(&zlib), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateArchiveManager7zUninit(&lzma), UPDATE_ERR_INVALID_ARGUMENT);
}

// ---------------------------------------------------------------------------------------------
// gzip

TEST_F(ArchiveManagerTest, GzipFilesComeOutWhole) {
    // 5 * 16384 + 123 = 82043 bytes: five full 16384-byte units plus a 123-byte tail.
    const std::string big = x86_like_bytes(5 * 16384 + 123);
    const struct {
        const char* name;
        std::string content;
        std::string plain;
    } cases[] = {
        {"several blocks", gzip_member(big), big},
        {"two members make one output", gzip_member("first ") + gzip_member("second"),
         "first second"},
        {"no gzip header: copied as it is", "not compressed at all", "not compressed at all"},
        {"empty member", gzip_member(""), ""},
    };
    // Two concatenated members come out as one output. Data without a gzip header is copied
    // through unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Uncompress("file.gz", c.content), UPDATE_OK);
        EXPECT_EQ(read_file(Out()), c.plain);
    }
    EXPECT_TRUE(logged.empty());
    struct stat status {};
    // Checked after the last case: the output file carries permission bits 0600, masked with 0777
    // to drop the type bits.
    ASSERT_EQ(::stat(Out().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(ArchiveManagerTest, GzipCutShortKeepsWhatItHoldsAndFails) {
    const std::string plain = x86_like_bytes(200000);
    const std::string whole = gzip_member(plain);
    // Half of a 200000-byte member is fed in, so inflating runs out of input partway.
    ASSERT_EQ(Uncompress("file.gz", whole.substr(0, whole.size() / 2)), UPDATE_ERR_ZLIB);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{kError, UPDATE_ERR_ZLIB, 13, {}}}));
    const std::string out = read_file(Out());
    EXPECT_FALSE(out.empty());
    // What was written before the failure is kept, and it must be an exact prefix of the plain
    // text.
    EXPECT_EQ(out, plain.substr(0, out.size()));
}

TEST_F(ArchiveManagerTest, GzipFailuresNameTheFileAndTheReason) {
    std::string damaged = gzip_member(x86_like_bytes(50000));
    // Bytes 20 to 59, forty in all, are set to 0xFF, so the damage sits inside the member rather
    // than at its start.
    for (size_t i = 20; i < 60; ++i) damaged[i] = '\xFF';
    const std::string source = dir.write("damaged.gz", damaged);
    const std::string missing = dir.file("missing.gz");
    const std::string good = dir.write("good.gz", gzip_member(x86_like_bytes(50000)));
    const std::string folder = dir.file("folder.gz");
    // Named ".gz" so that the gzip back end is chosen, while reading it fails with EISDIR.
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // Its parent directories do not exist, so creating the output fails with ENOENT.
    const std::string unreachable = dir.file("no/such/dir/out");

    const struct {
        const char* name;
        std::string source;
        std::string destination;
        int message;
        std::string path;
        std::string reason;  // empty: zlib's own text, not compared
    } cases[] = {
        {"damaged data", source, Out(), 1, source, ""},
        {"missing source", missing, Out(), 0, missing, std::strerror(ENOENT)},
        {"source is a directory", folder, Out(), 1, folder, std::strerror(EISDIR)},
        {"destination cannot be made", good, unreachable, 0, unreachable, std::strerror(ENOENT)},
        {"destination full", good, "/dev/full", 2, "/dev/full", std::strerror(ENOSPC)},
    };
    // Each failure logs two lines. The first has a per-case message number, the failing path and a
    // reason. The second is a summary line with no arguments.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        EXPECT_EQ(UpdateArchiveManagerUncompress(manager, Text(c.source), Text(c.destination)),
                  UPDATE_ERR_ZLIB);
        ASSERT_EQ(logged.size(), 2u);
        EXPECT_EQ(logged[0].code, UPDATE_ERR_ZLIB);
        EXPECT_EQ(logged[0].message, c.message);
        ASSERT_EQ(logged[0].args.size(), 2u);
        EXPECT_EQ(logged[0].args[0], c.path);
        if (!c.reason.empty()) {
            EXPECT_EQ(logged[0].args[1], c.reason);
        }
        // Even where zlib supplies the text, the reason must not be empty.
        EXPECT_FALSE(logged[0].args[1].empty());
        // This is the same summary line that a member cut short logs.
        EXPECT_EQ(logged[1], (LoggedLine{kError, UPDATE_ERR_ZLIB, 13, {}}));
    }
}

// ---------------------------------------------------------------------------------------------
// "lz"

TEST_F(ArchiveManagerTest, LzFilesComeOutByteForByte) {
    const LzOptions known;
    LzOptions unknown;
    unknown.size_in_header = false;
    unknown.end_marker = true;
    LzOptions known_with_marker;
    known_with_marker.end_marker = true;
    LzOptions wide_literals;  // lc 0, lp 2, pb 0
    // Properties byte is (pb * 5 + lp) * 9 + lc, so 2 * 9 = 18 is (0 * 5 + 2) * 9 + 0.
    wide_literals.properties = 2 * 9;
    LzOptions no_dictionary;  // a dictionary size of 0 is taken as the smallest
    no_dictionary.dictionary = 0;
    LzOptions huge_dictionary;  // more than the limit, but never more than the file needs
    huge_dictionary.dictionary = 0xFFFFFFFF;

    const struct {
        const char* name;
        size_t size;
        LzOptions options;
    } cases[] = {
        {"empty", 0, known},
        {"shorter than an instruction", 3, known},
        {"exactly one block", kLzmaBufferSize, known},
        {"not a multiple of the block", 3 * kLzmaBufferSize + 7, known},
        {"unknown size, end marker", 3 * kLzmaBufferSize + 7, unknown},
        {"unknown size, short", 4, unknown},
        {"unknown size, empty", 0, unknown},
        {"known size and end marker", 70000, known_with_marker},
        {"other properties", 70000, wide_literals},
        {"dictionary size 0", 70000, no_dictionary},
        {"dictionary above the limit, small file", 70000, huge_dictionary},
    };
    // The sizes around kLzmaBufferSize put the end of the data exactly on, or just past, a buffer
    // boundary.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plain = x86_like_bytes(c.size, static_cast<uint32_t>(c.size));
        ASSERT_EQ(Uncompress("file.lz", lz_file(plain, c.options)), UPDATE_OK);
        EXPECT_EQ(read_file(Out()), plain);
    }
    EXPECT_TRUE(logged.empty());
}

TEST_F(ArchiveManagerTest, LzWithSizeZeroNeedsNoStream) {
    // A header announcing size 0, with no compressed bytes after it, must succeed with an empty
    // output. 0x5D is (2 * 5 + 0) * 9 + 3: lc 3, lp 0, pb 2.
    ASSERT_EQ(Uncompress("file.lz", lz_header(true, 0x5D, 1u << 16, 0)), UPDATE_OK);
    EXPECT_EQ(read_file(Out()), "");
    EXPECT_TRUE(logged.empty());
}

TEST_F(ArchiveManagerTest, LzFailures) {
    const std::string plain = x86_like_bytes(300000);
    const std::string stream = lzma_raw_stream(plain, LzOptions{});
    LzOptions marked;
    marked.end_marker = true;
    const std::string marked_stream = lzma_raw_stream(plain, marked);
    // One above the limit. A file small enough could still be decoded, but neither an unknown size
    // nor one of 1 << 32 can be.
    const uint32_t over_limit = UPDATE_ARCHIVE_LZMA_DICTIONARY_LIMIT + 1;
    const std::string header = lz_header(true, 0x5D, 1u << 20, plain.size());
    // Starts from a valid file and zeroes only its first byte.
    std::string no_filter_byte = lz_file(plain);
    no_filter_byte[0] = '\0';

    // 225 is one past (4 * 5 + 4) * 9 + 8 = 224, the largest valid properties value. A value of 8
    // gives lc 8, lp 0, pb 0. Header problems return UPDATE_ERR_LZMA, and stream problems return
    // the data error.
    const struct {
        const char* name;
        std::string content;
        int result;
    } cases[] = {
        {"first byte 0: no filter", no_filter_byte, UPDATE_ERR_LZMA},
        {"header cut short", header.substr(0, 10), UPDATE_ERR_LZMA},
        {"properties above 224", lz_header(true, 225, 1u << 20, plain.size()) + stream,
         UPDATE_ERR_LZMA},
        {"literal bits the decoder does not take", lz_header(true, 8, 1u << 20, 10) + stream,
         UPDATE_ERR_LZMA},
        {"dictionary above the limit, unknown size",
         lz_header(true, 0x5D, over_limit, kLzUnknownSize) + marked_stream, UPDATE_ERR_LZMA},
        {"dictionary above the limit, file above it",
         lz_header(true, 0x5D, over_limit, uint64_t{1} << 32) + stream, UPDATE_ERR_LZMA},
        {"more bytes announced than the stream holds",
         lz_header(true, 0x5D, 1u << 20, plain.size() + 100) + stream,
         UPDATE_ARCHIVE_LZMA_DATA_ERROR},
        {"end marker before the announced size",
         lz_header(true, 0x5D, 1u << 20, plain.size() + 100) + marked_stream,
         UPDATE_ARCHIVE_LZMA_DATA_ERROR},
        {"stream cut short", header + stream.substr(0, stream.size() / 2),
         UPDATE_ARCHIVE_LZMA_DATA_ERROR},
        {"unknown size without end marker",
         lz_header(true, 0x5D, 1u << 20, kLzUnknownSize) + stream,
         UPDATE_ARCHIVE_LZMA_DATA_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        ASSERT_EQ(Uncompress("file.lz", c.content), c.result);
        // Whichever result a case has, exactly one line is logged: that result with message 12 and
        // no arguments.
        EXPECT_EQ(logged, (std::vector<LoggedLine>{{kError, c.result, 12, {}}}));
    }
}

// Open and create failures return UPDATE_ERR_ARCHIVE_IO with two lines. A source that cannot be
// read logs an I/O line but returns UPDATE_ERR_LZMA. A full destination returns the data error
// with a single I/O line.
TEST_F(ArchiveManagerTest, LzFileFailuresNameTheFileAndTheReason) {
    const std::string missing = dir.file("missing.lz");
    const std::string good = dir.write("good.lz", lz_file(x86_like_bytes(1000)));
    const std::string folder = dir.file("folder.lz");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string unreachable = dir.file("no/such/dir/out");

    const struct {
        const char* name;
        std::string source;
        std::string destination;
        int result;
        std::vector<LoggedLine> lines;
    } cases[] = {
        {"missing source", missing, Out(), UPDATE_ERR_ARCHIVE_IO,
         {{kError, UPDATE_ERR_ARCHIVE_IO, 0, {missing, std::strerror(ENOENT)}},
          {kError, UPDATE_ERR_ARCHIVE_IO, 11, {}}}},
        {"destination cannot be made", good, unreachable, UPDATE_ERR_ARCHIVE_IO,
         {{kError, UPDATE_ERR_ARCHIVE_IO, 0, {unreachable, std::strerror(ENOENT)}},
          {kError, UPDATE_ERR_ARCHIVE_IO, 11, {}}}},
        {"source cannot be read", folder, Out(), UPDATE_ERR_LZMA,
         {{kError, UPDATE_ERR_ARCHIVE_IO, 1, {folder, std::strerror(EISDIR)}},
          {kError, UPDATE_ERR_LZMA, 12, {}}}},
        {"destination full", good, "/dev/full", UPDATE_ARCHIVE_LZMA_DATA_ERROR,
         {{kError, UPDATE_ERR_ARCHIVE_IO, 2, {"/dev/full", std::strerror(ENOSPC)}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        EXPECT_EQ(UpdateArchiveManagerUncompress(manager, Text(c.source), Text(c.destination)),
                  c.result);
        EXPECT_EQ(logged, c.lines);
    }
}

// The form without the filter byte and without the filter, which the manager never asks for.
TEST_F(ArchiveManagerTest, DecodeWithoutTheFilter) {
    const std::string plain = x86_like_bytes(200000);
    LzOptions plain_form;
    plain_form.bcj = false;
    const std::string source = dir.write("plain.lzma", lz_file(plain, plain_form));

    UpdateArchiveManager7z* lzma = nullptr;
    ASSERT_EQ(UpdateArchiveManager7zInit(&lzma, &settings, skarpel::testing::record_log_line),
              UPDATE_OK);
    // Both descriptors close themselves when the test returns.
    const KX_unique_fd input = OpenLocalFileForReading(source.c_str());
    const KX_unique_fd output = CreateLocalFileForWriting(Out().c_str());
    ASSERT_TRUE(input.valid() && output.valid());
    // Decode takes descriptor and name pairs. The final false runs without the filter, matching
    // bcj turned off above.
    EXPECT_EQ(Decode(lzma, {input.get(), source.c_str()}, {output.get(), "out"}, false), UPDATE_OK);
    EXPECT_EQ(read_file(Out()), plain);
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(UpdateArchiveManager7zUninit(&lzma), UPDATE_OK);
}

}  // namespace

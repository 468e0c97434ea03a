/*
 * Exercises the message table reader. It covers loading a compiled table from a path, a wide path,
 * memory, or a tag inside a larger file, looking messages up by number, and filling %1-style
 * insertions from typed variadic arguments. Loaders hand back a handle through a unique_ptr that
 * stays null on failure. Lookups either allocate the text, freed with kxmres_free or kxmres_freeW,
 * or fill a caller buffer and return the size needed when it is too small. Resources built by
 * make_resource and record feed malformed headers, compressed tables and records to both the file
 * loader and the memory loader.
 */
#include "logging/kxmres.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <string>

#include "logging_fixtures.h"

namespace {

using skarpel::testing::TempDirTest;

// Each line is a message number, its argument count and the text. Number 1 is absent, so lookups
// of it fail, and the %% of message 5 is read back as a single %.
const char kSource[] =
    "0 0 Zero\n"
    "2 1 File %1 not found\n"
    "3 3 [%1|%2|%3]\n"
    "4 1 %1 and %1 again\n"
    "5 0 caf\xc3\xa9 100%%\n";

void put_le32(std::string* out, uint32_t value) {
    // Little-endian: the lowest byte goes first.
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>(value >> shift));
}

std::string compress(const std::string& table) {
    // compressBound gives the largest size the compressed data can take, and the string is then
    // shrunk to the size compress2 reports.
    uLongf size = compressBound(table.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(table.data()), table.size(), 9);
    packed.resize(size);
    return packed;
}

// A resource with a hand-made table; claimed_size overrides the inflated size in the header.
std::string make_resource(const std::string& table, uint32_t count, int64_t claimed_size = -1,
                          uint32_t offset = 36) {
    // The header is 36 bytes: the four magic bytes, then eight 32-bit words (version 1, count,
    // table offset, compressed size, inflated size and three zeros). The compressed table follows,
    // so the default offset 36 points right after the header.
    const std::string packed = compress(table);
    std::string out("\0KXR", 4);
    put_le32(&out, 1);
    put_le32(&out, count);
    put_le32(&out, offset);
    put_le32(&out, static_cast<uint32_t>(packed.size()));
    put_le32(&out, claimed_size >= 0 ? static_cast<uint32_t>(claimed_size)
                                     : static_cast<uint32_t>(table.size()));
    put_le32(&out, 0);
    put_le32(&out, 0);
    put_le32(&out, 0);
    return out + packed;
}

// One record (data offset, characters, bytes, arguments).
std::string record(uint32_t data, uint32_t chars, uint32_t bytes, uint32_t args) {
    // Four words make a 16-byte record, so n records end at byte 16 times n of the table.
    std::string out;
    for (uint32_t value : {data, chars, bytes, args}) put_le32(&out, value);
    return out;
}

class KxmresTest : public TempDirTest {
protected:
    void SetUp() override {
        // compile_messages writes the compiled kSource to msg.kxr, and every test starts from this
        // loaded handle.
        path = logging_test::compile_messages(dir, "msg.kxr", kSource);
        ASSERT_EQ(kxmres_initA_mf(path.c_str(), &handle), 0);
    }

    std::string lookup(int id, int count, int* result, const char* a = nullptr,
                       const char* b = nullptr) {
        char* text = nullptr;
        *result = kxmres_getMessageA_mf(handle.get(), id, count, &text, 0, KXMRES_ARG_STRING, a,
                                        KXMRES_ARG_STRING, b);
        std::string copy = text != nullptr ? text : "<none>";
        kxmres_free(text);
        return copy;
    }

    std::string path;
    std::unique_ptr<kxmres_handle> handle;
};

TEST_F(KxmresTest, InsertsArgumentsAndReportsCountMismatch) {
    struct Case {
        int count;
        const char* a;
        const char* b;
        const char* expected;
        int result;
    };
    // Message 2 takes one argument. An extra argument is ignored and a missing one inserts
    // nothing; both cases still give the text but return 250.
    const Case cases[] = {
        {1, "a.txt", nullptr, "File a.txt not found", 0},
        {2, "a.txt", "extra", "File a.txt not found", 250},
        {0, nullptr, nullptr, "File  not found", 250},
    };
    for (const Case& c : cases) {
        int result = -100;
        EXPECT_EQ(lookup(2, c.count, &result, c.a, c.b), c.expected) << c.count;
        EXPECT_EQ(result, c.result) << c.count;
    }
    EXPECT_EQ(handle->kind, KXMRES_KIND_TABLE);
    EXPECT_EQ(handle->count, 5u);
}

TEST_F(KxmresTest, UnknownNumbersAndBadArguments) {
    struct Case {
        int id;
        int result;
    };
    // Numbers 1, 6, -1 and INT_MAX are not in the table and give -4. Numbers 0 and 5 exist and
    // take no argument.
    const Case cases[] = {{1, -4}, {6, -4}, {-1, -4}, {INT_MAX, -4}, {0, 0}, {5, 0}};
    for (const Case& c : cases) {
        int result = -100;
        lookup(c.id, 0, &result);
        EXPECT_EQ(result, c.result) << c.id;
    }
    char* text = nullptr;
    // Type 8 is not an argument type, so the lookup fails with -5 and allocates nothing.
    EXPECT_EQ(kxmres_getMessageA_mf(handle.get(), 2, 1, &text, 0, 8, "x"), -5);
    EXPECT_EQ(text, nullptr);
    // A null handle gives -7.
    EXPECT_EQ(kxmres_getMessageA_mf(nullptr, 2, 0, &text, 0), -7);
}

TEST_F(KxmresTest, CallerBufferTooSmallIsLeftAlone) {
    char small[10];
    std::memset(small, 'x', sizeof small);
    char* output = small;
    // With a 10-byte buffer, the call returns 21 (the length of "File a.txt not found" plus its
    // terminator) and writes nothing into the buffer.
    EXPECT_EQ(kxmres_getMessageA_mf(handle.get(), 2, 1, &output, sizeof small, KXMRES_ARG_STRING,
                                    "a.txt"),
              21);
    EXPECT_EQ(std::string(small, sizeof small), std::string(10, 'x'));
    char exact[21];
    output = exact;
    // A buffer of exactly the returned size succeeds.
    EXPECT_EQ(kxmres_getMessageA_mf(handle.get(), 2, 1, &output, sizeof exact, KXMRES_ARG_STRING,
                                    "a.txt"),
              0);
    EXPECT_STREQ(exact, "File a.txt not found");
}

TEST_F(KxmresTest, ArgumentUsedTwiceCountsTwiceInTheNeededSize) {
    char* output = nullptr;
    char buffer[64];
    output = buffer;
    // The needed size counts each use of %1, so "abcdefgh" is counted twice: 27 characters plus
    // the terminator give 28.
    const int needed = kxmres_getMessageA_mf(handle.get(), 4, 1, &output, 8, KXMRES_ARG_STRING,
                                             "abcdefgh");
    EXPECT_EQ(needed, static_cast<int>(std::strlen("abcdefgh and abcdefgh again") + 1));
    EXPECT_EQ(kxmres_getMessageA_mf(handle.get(), 4, 1, &output, static_cast<size_t>(needed),
                                    KXMRES_ARG_STRING, "abcdefgh"),
              0);
    EXPECT_STREQ(buffer, "abcdefgh and abcdefgh again");
}

TEST_F(KxmresTest, ArgumentTypesAreFormatted) {
    struct Case {
        int type;
        const char* expected;
    };
    char* text = nullptr;
    // The type tag before each value tells the reader how to fetch it from the variadic list, here
    // the extremes of int, long and unsigned long.
    ASSERT_EQ(kxmres_getMessageA_mf(handle.get(), 3, 3, &text, 0, KXMRES_ARG_INT, -2147483647 - 1,
                                    KXMRES_ARG_LONG, -9000000000000L, KXMRES_ARG_ULONG,
                                    18446744073709551615UL),
              0);
    // Numbers are never cut short.
    EXPECT_STREQ(text, "[-2147483648|-9000000000000|18446744073709551615]");
    kxmres_free(text);
    text = nullptr;
    // Character, wide character and wide string arguments are all converted into the narrow
    // result.
    ASSERT_EQ(kxmres_getMessageA_mf(handle.get(), 3, 3, &text, 0, KXMRES_ARG_CHAR, 'c',
                                    KXMRES_ARG_WCHAR, static_cast<wint_t>(L'w'),
                                    KXMRES_ARG_WSTRING, L"wide"),
              0);
    EXPECT_STREQ(text, "[c|w|wide]");
    kxmres_free(text);
}

TEST_F(KxmresTest, PercentAndUtf8TextsStayAsStored) {
    int result = -100;
    EXPECT_EQ(lookup(5, 0, &result), "caf\xc3\xa9 100%");
    EXPECT_EQ(result, 0);
}

TEST_F(KxmresTest, CharacterSetConversionOfTextPieces) {
    // Converting from UTF-8 to ISO-8859-1 turns the two-byte é into one byte and leaves the rest
    // of the text unchanged.
    ASSERT_EQ(kxmres_set_charsets(handle.get(), "UTF-8", "ISO-8859-1"), 0);
    int result = -100;
    EXPECT_EQ(lookup(5, 0, &result), "caf\xe9 100%");
    EXPECT_EQ(result, 0);
    // An unknown target set is accepted here; the failure shows only at the next lookup, as
    // KXMRES_ERR_CONVERSION.
    ASSERT_EQ(kxmres_set_charsets(handle.get(), "UTF-8", "no-such-charset"), 0);
    lookup(5, 0, &result);
    EXPECT_EQ(result, KXMRES_ERR_CONVERSION);
}

TEST_F(KxmresTest, WideLookup) {
    wchar_t* text = nullptr;
    // The wide lookup returns the same text as wchar_t, freed with kxmres_freeW.
    ASSERT_EQ(kxmres_getMessageW_mf(handle.get(), 2, 1, &text, 0, KXMRES_ARG_STRING, "a.txt"), 0);
    EXPECT_STREQ(text, L"File a.txt not found");
    kxmres_freeW(text);
    wchar_t small[4];
    // A 4-character buffer is too small, so the needed size comes back counted in wide characters.
    text = small;
    EXPECT_EQ(kxmres_getMessageW_mf(handle.get(), 5, 0, &text, 4), 10);  // "café 100%" + 0
}

TEST_F(KxmresTest, ProcessWideHandleLoadsOnce) {
    ASSERT_EQ(kxmres_initA(path.c_str()), 0);
    // The process-wide table can be loaded only once; a second init returns -1.
    EXPECT_EQ(kxmres_initA(path.c_str()), -1);
    char* text = nullptr;
    EXPECT_EQ(kxmres_getMessageA(0, 0, &text, 0), 0);
    EXPECT_STREQ(text, "Zero");
    kxmres_free(text);
    EXPECT_EQ(kxmres_cleanupA(), 0);
    // A second cleanup returns -1, and so does a lookup after cleanup.
    EXPECT_EQ(kxmres_cleanupA(), -1);
    EXPECT_EQ(kxmres_getMessageA(0, 0, &text, 0), -1);
}

TEST_F(KxmresTest, CleanupRefusesWhatIsNotLoaded) {
    // Cleanup through the handle pointer destroys the table and nulls the pointer, so the second
    // call sees a null handle and returns -7.
    EXPECT_EQ(kxmres_cleanupA_mf(&handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(kxmres_cleanupA_mf(&handle), -7);
}

TEST_F(KxmresTest, SecondTableThroughWidePath) {
    std::unique_ptr<kxmres_handle> second;
    const std::wstring wide_path(path.begin(), path.end());
    // The same file loaded through the wide-path loader gives a second handle beside the
    // fixture's.
    ASSERT_EQ(kxmres_wcsinitA_mf(wide_path.c_str(), &second), 0);
    char* text = nullptr;
    ASSERT_EQ(kxmres_getMessageA_mf(second.get(), 0, 0, &text, 0), 0);
    EXPECT_STREQ(text, "Zero");
    kxmres_free(text);
}

TEST_F(KxmresTest, EmbeddedResourceIsFoundByItsTag) {
    const std::string resource = skarpel::testing::read_file(path);
    // Tags right before, across and after the first window's scan boundary (3072), also in a
    // file shorter than one window (3080: its tail is the last window there is).
    for (const size_t tag_at : {100u, 3060u, 3070u, 3080u, 9000u}) {
        std::string container(tag_at, 'j');
        // The container holds filler, then the tag KXR: with the table's file name and a
        // terminating NUL, three padding bytes, the resource, and trailing bytes after it.
        container += std::string("KXR:skarpel_msg.kxr") + '\0' + "pad" + resource + "trailer";
        const std::string file = dir.write("program.bin", container);
        std::unique_ptr<kxmres_handle> embedded;
        // Only the file name of the first argument has to match the tag; its directory is not part
        // of it.
        ASSERT_EQ(kxmres_initembA_mf("some/dir/skarpel_msg.kxr", file.c_str(), &embedded), 0)
            << tag_at;
        int result = -100;
        char* text = nullptr;
        result = kxmres_getMessageA_mf(embedded.get(), 0, 0, &text, 0);
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(text, "Zero");
        kxmres_free(text);
    }
    std::unique_ptr<kxmres_handle> embedded;
    const std::string untagged = dir.write("plain.bin", "no tag here");
    // A file with no tag is rejected with -3.
    EXPECT_EQ(kxmres_initembA_mf("skarpel_msg.kxr", untagged.c_str(), &embedded), -3);
}

TEST_F(KxmresTest, PathChecks) {
    struct Case {
        std::string path;
        int result;
    };
    ::mkdir(dir.file("directory").c_str(), 0700);
    // A missing file, a missing directory or an empty path gives 120151. A directory, or a path
    // with a trailing slash, gives 120156. The handle stays null in every case.
    const Case cases[] = {
        {dir.file("missing.kxr"), 120151},
        {dir.file("directory"), 120156},
        {path + "/", 120156},
        {dir.file("missing/deeper.kxr"), 120151},
        {"", 120151},
    };
    for (const Case& c : cases) {
        std::unique_ptr<kxmres_handle> loaded;
        EXPECT_EQ(kxmres_initA_mf(c.path.c_str(), &loaded), c.result) << c.path;
        EXPECT_EQ(loaded, nullptr);
    }
    if (::geteuid() != 0) {  // root reads everything
        ::chmod(path.c_str(), 0);
        std::unique_ptr<kxmres_handle> loaded;
        // A file with no permissions fails with 120153.
        EXPECT_EQ(kxmres_initA_mf(path.c_str(), &loaded), 120153);
    }
}

TEST_F(KxmresTest, MalformedFilesAreRejected) {
    // Two 16-byte records, the first pointing at the one-byte text "x" at offset 32, followed by
    // four zero bytes, like the zero that ends each insertion list in the corrupt-records test.
    const std::string table = record(32, 1, 1, 0) + record(0, 0, 0, 0) + "x" + std::string(4, '\0');
    const std::string good = make_resource(table, 1);
    std::string bad_magic = good;
    bad_magic[1] = 'Q';
    std::string truncated_table = good.substr(0, good.size() - 3);
    std::string garbage_table = good;
    // Overwrites every byte after the 36-byte header, so the compressed stream no longer inflates.
    for (size_t i = 36; i < garbage_table.size(); ++i) garbage_table[i] = static_cast<char>(i);
    struct Case {
        const char* name;
        std::string bytes;
        int result;
    };
    // Each case goes through both the file loader and the memory loader, which must return the
    // same code. Only an offset of 0 gives -1; every other broken resource gives -3.
    const Case cases[] = {
        {"good", good, 0},
        {"bad magic", bad_magic, -3},
        {"short header", good.substr(0, 20), -3},
        {"empty", "", -3},
        {"table inflates shorter", make_resource(table, 1, static_cast<int64_t>(table.size()) + 1), -3},
        {"table inflates longer", make_resource(table, 1, static_cast<int64_t>(table.size()) - 1), -3},
        {"table size absurd", make_resource(table, 1, 0xFFFFFFF0), -3},
        {"truncated table", truncated_table, -3},
        {"garbage table", garbage_table, -3},
        {"no first table", make_resource(table, 1, -1, 0), -1},
        {"table offset past the end", make_resource(table, 1, -1, 0x7FFFFFF0), -3},
    };
    for (const Case& c : cases) {
        const std::string file = dir.write("case.kxr", c.bytes);
        std::unique_ptr<kxmres_handle> loaded;
        EXPECT_EQ(kxmres_initA_mf(file.c_str(), &loaded), c.result) << c.name;
        EXPECT_EQ(kxmres_init_mem_mf(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                     c.bytes.size(), &loaded),
                  c.result)
            << c.name;
    }
}

TEST_F(KxmresTest, CorruptRecordsAreRejectedAtLookup) {
    // Records: 0 = text past the table, 1 = insertion past the text, 2 = unterminated list,
    // 3 = positions out of order, 4 = gap, 5 = fine with an argument.
    std::string table = record(1000, 1, 5, 0) + record(96, 2, 2, 1) + record(110, 1, 1, 0) +
                        record(115, 2, 2, 2) + record(0, 0, 0, 0) + record(139, 2, 2, 1);
    // Six records of 16 bytes make these 96 bytes, so the first text starts at offset 96.
    ASSERT_EQ(table.size(), 96u);
    table += "ab";                                   // 96: record 1
    // Each insertion is an argument number and a character position, and a 0 ends the list. Here
    // argument 1 at position 3 lies past the two-character text.
    put_le32(&table, 1); put_le32(&table, 3); put_le32(&table, 0);   // position 3 > length 2
    table += "c";                                    // 110: record 2, list never ends
    put_le32(&table, 1);                             // argument without position (truncated)
    table += "de";                                   // 115: record 3
    // Positions 2 then 1 come in decreasing order.
    put_le32(&table, 1); put_le32(&table, 2); put_le32(&table, 2); put_le32(&table, 1);
    put_le32(&table, 0);
    table += "fg";                                   // 137... padding to 139
    // Pads from 137 up to offset 139, which record 5 names.
    table.resize(139);
    table += "hi";
    // Argument 1 at position 1 puts "X" between "h" and "i".
    put_le32(&table, 1); put_le32(&table, 1); put_le32(&table, 0);
    const std::string bytes = make_resource(table, 5);
    std::unique_ptr<kxmres_handle> loaded;
    ASSERT_EQ(kxmres_init_mem_mf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                 &loaded),
              0);
    // Loading succeeded, so the broken records 0 to 3 fail only at lookup, with -3. The all-zero
    // record 4 and number 6 give -4, and record 5 gives "hXi".
    const std::pair<int, int> cases[] = {{0, -3}, {1, -3}, {2, -3}, {3, -3}, {4, -4}, {5, 0}, {6, -4}};
    for (const auto& [id, result] : cases) {
        char* text = nullptr;
        EXPECT_EQ(kxmres_getMessageA_mf(loaded.get(), id, 1, &text, 0, KXMRES_ARG_STRING, "X"),
                  result)
            << id;
        if (result == 0) {
            EXPECT_STREQ(text, "hXi");
        }
        kxmres_free(text);
    }
}

}  // namespace

// The older trailer: both forms, the full and the short check, cutting it off, the keystream and
// the sample digests.
#include "signature_fixtures.h"

#include "signature/file_access.h"
#include "signature/keystream.h"
#include "signature/older_trailer.h"
#include "signature/rsa_block.h"
#include "signature/sample_digest.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include <fcntl.h>

namespace {

using namespace signature_test;
using skarpel::testing::TempDirTest;
using skarpel::testing::read_file;

// Each test gets its own temporary directory. Each test is skipped when kSecondKeyEmbedded is
// false, because signed_file signs with second_key_pem().
class OlderTrailerTest : public TempDirTest {
protected:
    void SetUp() override {
        if (!kSecondKeyEmbedded) GTEST_SKIP() << "a product second key is embedded";
    }

    // Writes the content and runs the signer's trailer command in the given form ("B" or "T") with
    // the second key. A signer failure is reported, but the path is returned anyway.
    std::string signed_file(const std::string& name, const std::string& content, const char* form) {
        const std::string path = dir.write(name, content);
        EXPECT_EQ(run_signer({"trailer", std::string("--form=") + form,
                              std::string("--key=") + second_key_pem(), path}),
                  0);
        return path;
    }
};

// tamper may be null, meaning the signed file is left as it is. full is the expected result of
// AppSelftTestA and IsMakeApp2Signed, and brief is the expected result of AppSelfTestKernel.
struct TrailerCase {
    const char* name;
    const char* form;
    std::function<void(std::string*)> tamper;
    int full;
    int brief;
};

TEST_F(OlderTrailerTest, FullAndShortChecks) {
    // Toggles the lowest bit of the byte at `at`. One bit is enough to change any digest that
    // covers the byte.
    const auto flip = [](std::size_t at) {
        return [at](std::string* f) { (*f)[at] = static_cast<char>((*f)[at] ^ 1); };
    };
    // The cases show what each check reads. The short check answers ST_NOT_SIGNED for every T-form
    // file. A change at byte 700 is caught only by the full check, while a change at byte 10 is
    // caught by both.
    const TrailerCase cases[] = {
        {"binary", "B", nullptr, ST_OK, ST_OK},
        {"text", "T", nullptr, ST_OK, ST_NOT_SIGNED},
        {"text in lower case", "T",
         [](std::string* f) {
             // Lowercases the 512 bytes before the final one and leaves the form character last.
             // The full check is still expected to pass, so the digits are read regardless of
             // case.
             std::transform(f->end() - 513, f->end() - 1, f->end() - 513,
                            [](char c) { return static_cast<char>(std::tolower(c)); });
         },
         ST_OK, ST_NOT_SIGNED},
        {"byte outside the sample changed", "B", flip(700), ST_NOT_SIGNED, ST_OK},
        {"byte inside the sample changed", "B", flip(10), ST_NOT_SIGNED, ST_NOT_SIGNED},
        {"text, byte changed", "T", flip(999), ST_NOT_SIGNED, ST_NOT_SIGNED},
        {"block changed", "B", [](std::string* f) { (*f)[f->size() - 100] ^= 1; }, ST_NOT_SIGNED,
         ST_NOT_SIGNED},
        {"unknown form", "B", [](std::string* f) { f->back() = 'X'; }, ST_NOT_SIGNED, ST_NOT_SIGNED},
        {"byte appended", "B", [](std::string* f) { f->push_back('B'); }, ST_NOT_SIGNED,
         ST_NOT_SIGNED},
    };
    for (const TrailerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case signs a fresh tiny_elf(1000) under the same name, so the previous case's
        // tamper does not carry over.
        const std::string path = signed_file("program", tiny_elf(1000), c.form);
        if (c.tamper) {
            std::string bytes = read_file(path);
            c.tamper(&bytes);
            dir.write("program", bytes);
        }
        int system_error = 0;
        EXPECT_EQ(AppSelftTestA(path.c_str(), &system_error, nullptr), c.full);
        EXPECT_EQ(AppSelfTestKernel(path.c_str(), &system_error), c.brief);
        // IsMakeApp2Signed is expected to agree with the full check in every case.
        EXPECT_EQ(IsMakeApp2Signed(path.c_str(), nullptr, false), c.full);
    }
}

TEST_F(OlderTrailerTest, FilesThatCannotCarryATrailer) {
    struct Case {
        const char* name;
        const char* content;  // null: no file
        int code;
    };
    // "short B" and "short T" end in a form character but are too small for a block or for digits.
    // They give ST_READ_FAILED, while a longer file without a trailer gives ST_NOT_SIGNED.
    const Case cases[] = {{"missing", nullptr, ST_FILE_MISSING},
                          {"empty", "", ST_READ_FAILED},
                          {"too short for a block", "short B", ST_READ_FAILED},
                          {"too short for digits", "short T", ST_READ_FAILED},
                          {"no trailer", "plain text\n", ST_NOT_SIGNED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // dir.file only names a path, so the missing case checks a file that was never written.
        const std::string path = c.content ? dir.write("f", c.content) : dir.file("none");
        int system_error = 0;
        EXPECT_EQ(AppSelftTestA(path.c_str(), &system_error, nullptr), c.code);
    }
    // Repeats the missing case to check system_error as well, which should come back as ENOENT.
    int system_error = 0;
    EXPECT_EQ(AppSelftTestA(dir.file("none").c_str(), &system_error, nullptr), ST_FILE_MISSING);
    EXPECT_EQ(system_error, ENOENT);
}

// Cutting the trailer off must restore the unsigned bytes exactly, in both forms. A damaged file
// makes RemoveMakeApp2Signature return false and leaves the file byte for byte as it was.
TEST_F(OlderTrailerTest, OnlyAVerifiedTrailerIsCutOff) {
    const std::string content = tiny_elf(900);
    for (const char* form : {"B", "T"}) {
        const std::string path = signed_file("program", content, form);
        EXPECT_TRUE(RemoveMakeApp2Signature(path.c_str(), nullptr));
        EXPECT_EQ(read_file(path), content);
    }
    std::string damaged = read_file(signed_file("program", content, "B"));
    // Changing a content byte means the trailer no longer verifies, so nothing may be cut.
    damaged[3] ^= 1;
    const std::string path = dir.write("program", damaged);
    EXPECT_FALSE(RemoveMakeApp2Signature(path.c_str(), nullptr));
    EXPECT_EQ(read_file(path), damaged);
}

// ST_Crypt updates state as it goes. The same seed applied twice gives back the original bytes.
TEST(KeystreamTest, ScramblingTwiceRestoresTheBytesAndCarriesTheState) {
    const std::string original = filler(64);
    std::string bytes = original;
    uint32_t state = ST_CRYPT_SEED;
    ST_Crypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), &state);
    EXPECT_NE(bytes, original);
    EXPECT_NE(state, ST_CRYPT_SEED);

    // Two halves in sequence scramble like one call over the whole.
    std::string halves = original;
    uint32_t split_state = ST_CRYPT_SEED;
    // A split at byte 20 checks that the state carries the keystream position from one call to the
    // next.
    ST_Crypt(reinterpret_cast<uint8_t*>(halves.data()), 20, &split_state);
    ST_Crypt(reinterpret_cast<uint8_t*>(halves.data()) + 20, halves.size() - 20, &split_state);
    EXPECT_EQ(halves, bytes);
    EXPECT_EQ(split_state, state);

    // The state is reset to the seed before the second pass so that the second pass undoes the
    // first.
    state = ST_CRYPT_SEED;
    ST_Crypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), &state);
    EXPECT_EQ(bytes, original);
}

// Both end pointers are inclusive. Reversing indices 1 to 3 swaps 2 and 4, leaves 3 in place and
// does not touch the outer bytes.
TEST(KeystreamTest, ReverseIncludesBothEnds) {
    uint8_t bytes[] = {1, 2, 3, 4, 5};
    ST_strreverse(bytes + 1, bytes + 3);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{1, 4, 3, 2, 5}));
}

class SampleDigestTest : public TempDirTest {
protected:
    // Digests the file through a real descriptor, as ST_ComputeShortMD5 reads it. A nonzero return
    // fails the test, but the digest is returned anyway.
    std::vector<uint8_t> sample_digest(const std::string& content) {
        const std::string path = dir.write("sample", content);
        KX_unique_fd file(::open(path.c_str(), O_RDONLY));
        std::vector<uint8_t> digest(16);
        EXPECT_EQ(ST_ComputeShortMD5(file.get(), digest.data(), digest.size(), nullptr), 0);
        return digest;
    }
    // Builds the expected digest from the chosen sample bytes, resized with zeros to
    // ST_SAMPLE_SIZE. For example, "hello" is hashed as those five bytes followed by zeros.
    static std::vector<uint8_t> md5_of(std::string bytes) {
        bytes.resize(ST_SAMPLE_SIZE, '\0');
        std::vector<uint8_t> digest(16);
        EXPECT_TRUE(hash_data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                              digest.data()));
        return digest;
    }
};

TEST_F(SampleDigestTest, SampleDependsOnTheKindOfExecutable) {
    // A DOS program: 2 header paragraphs + code segment 1 -> the sample starts at 48.
    std::string dos = filler(700, 3);
    dos[0] = 'Z';
    dos[1] = 'M';
    // Two header paragraphs at offset 8 and code segment 1 at offset 22 give (2 + 1) * 16 = 48,
    // the sample start.
    put_le16(&dos, 8, 2);
    put_le16(&dos, 22, 1);

    // A PE32 image with a code section, an uninitialised-data section and a data section.
    std::string pe = tiny_mz();
    pe.resize(0x1000);
    std::copy_n(filler(0x1000 - 0x300, 9).begin(), 0x1000 - 0x300, pe.begin() + 0x300);
    put_le16(&pe, 8, 4);   // header paragraphs
    put_le16(&pe, 24, 64); // relocation table offset
    // Writes the section count 3 at offset 6 and the optional header size 224 at offset 20 of the
    // PE header. The section table therefore starts 24 + 224 bytes past kPeOffset.
    put_le16(&pe, kPeOffset + 6, 3);
    put_le16(&pe, kPeOffset + 20, 224);
    const std::size_t table = kPeOffset + 24 + 224;
    const uint32_t sections[3][3] = {// raw size, raw offset, flags
                                     {0x100, 0x400, 0x20},
                                     {0x200, 0x600, 0x80},
                                     {0x300, 0x800, 0x40}};
    // Each section header takes 40 bytes, with the raw size at 16, the raw offset at 20 and the
    // flags at 36.
    for (int i = 0; i < 3; ++i) {
        put_le32(&pe, table + 40 * i + 16, sections[i][0]);
        put_le32(&pe, table + 40 * i + 20, sections[i][1]);
        put_le32(&pe, table + 40 * i + 36, sections[i][2]);
    }

    struct Case {
        const char* name;
        std::string content;
        std::string sample;
    };
    // The PE sample is expected to take 256 bytes from the section at 0x400 and 256 from the one
    // at 0x800. It takes nothing from the section at 0x600, whose flags are 0x80.
    const Case cases[] = {
        {"plain file", "hello", "hello"},
        {"DOS program", dos, dos.substr(48, 512)},
        {"PE image", pe, pe.substr(0x400, 256) + pe.substr(0x800, 256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sample_digest(c.content), md5_of(c.sample));
    }
}

TEST_F(SampleDigestTest, FileDigestWithoutTrailerAndItsRefusals) {
    const std::string path = dir.write("f", "0123456789");
    KX_unique_fd file(::open(path.c_str(), O_RDONLY));
    uint8_t digest[16];
    // A length of 10 on a 10-byte file, a null digest and a digest size of 17 are each expected to
    // return 8. A length of 4 returns 0 and digests the first 10 - 4 = 6 bytes.
    EXPECT_EQ(ST_ComputeMD5(file.get(), 10, digest, 16), 8);
    EXPECT_EQ(ST_ComputeMD5(file.get(), 0, nullptr, 16), 8);
    EXPECT_EQ(ST_ComputeMD5(file.get(), 0, digest, 17), 8);
    ASSERT_EQ(ST_ComputeMD5(file.get(), 4, digest, 16), 0);
    uint8_t expected[16];
    ASSERT_TRUE(hash_data(reinterpret_cast<const uint8_t*>("012345"), 6, expected));
    EXPECT_EQ(0, std::memcmp(digest, expected, 16));
}

}  // namespace

// Digests of files and strings, and comparisons with expected digest texts.
#include "common/digest_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/digest_manager.h"
#include "common/update_codes.h"
#include "support/temp_dir.h"

namespace {

using skarpel::testing::TempDirTest;

constexpr const char* kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";
constexpr const char* kEmptySha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbcMd5 = "900150983cd24fb0d6963f7d28e17f72";
constexpr const char* kAbcSha256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class DigestFileTest : public TempDirTest {};

TEST_F(DigestFileTest, FileDigestsAreLowerCaseHex) {
    struct Case {
        std::string content;
        int algorithm;
        const char* digest;
    };
    const Case cases[] = {
        {"", UPDCOM_DIGEST_MD5, kEmptyMd5},
        {"", UPDCOM_DIGEST_SHA256, kEmptySha256},
        {"abc", UPDCOM_DIGEST_MD5, kAbcMd5},
        {"abc", UPDCOM_DIGEST_SHA256, kAbcSha256},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write("f", c.content);
        KX_string digest;
        ASSERT_EQ(GetFileDigest(path.c_str(), &digest, c.algorithm), UPDATE_OK);
        EXPECT_EQ(digest, c.digest);
        KX_string from_string;
        ASSERT_EQ(GetStringDigest(KX_string::from(c.content), &from_string, c.algorithm),
                  UPDATE_OK);
        EXPECT_EQ(from_string, c.digest);
    }
}

TEST_F(DigestFileTest, FilesAcrossReadBlocksMatchTheirStringDigest) {
    for (std::size_t size : {16383u, 16384u, 16385u, 50000u}) {
        std::string content;
        for (std::size_t i = 0; i < size; ++i) content += static_cast<char>(i * 7 % 256);
        const std::string path = dir.write("big", content);
        for (int algorithm : {UPDCOM_DIGEST_MD5, UPDCOM_DIGEST_SHA256}) {
            KX_string of_file;
            KX_string of_string;
            ASSERT_EQ(GetFileDigest(path.c_str(), &of_file, algorithm), UPDATE_OK);
            ASSERT_EQ(GetStringDigest(KX_string::from(content), &of_string, algorithm), UPDATE_OK);
            EXPECT_EQ(of_file, of_string) << size;
        }
    }
}

TEST_F(DigestFileTest, FailuresKeepTheOutputAndReturnTheirCode) {
    const std::string path = dir.write("abc", "abc");
    const std::string missing = dir.file("missing");
    KX_string digest = KX_string::from("before");
    EXPECT_EQ(GetFileDigest(missing.c_str(), &digest, UPDCOM_DIGEST_MD5), ENOENT);
    EXPECT_EQ(GetFileDigest(dir.path().c_str(), &digest, UPDCOM_DIGEST_MD5), EISDIR);
    EXPECT_EQ(GetFileDigest(path.c_str(), &digest, 2), UPDATE_ERR_DIGEST_UNKNOWN_ALGORITHM);
    EXPECT_EQ(GetFileDigest(nullptr, &digest, UPDCOM_DIGEST_MD5), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(GetFileDigest(path.c_str(), nullptr, UPDCOM_DIGEST_MD5), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(GetStringDigest(KX_string::from("x"), &digest, -1),
              UPDATE_ERR_DIGEST_UNKNOWN_ALGORITHM);
    EXPECT_EQ(digest, "before");
}

TEST_F(DigestFileTest, CheckDigestComparesTextExactly) {
    const std::string path = dir.write("abc", "abc");
    struct Case {
        const char* expected;
        int algorithm;
        int rc;
    };
    const Case cases[] = {
        {kAbcMd5, UPDCOM_DIGEST_MD5, UPDATE_OK},
        {kAbcSha256, UPDCOM_DIGEST_SHA256, UPDATE_OK},
        {"900150983CD24FB0D6963F7D28E17F72", UPDCOM_DIGEST_MD5, UPDATE_ERR_DIGEST_MISMATCH},
        {kAbcMd5, UPDCOM_DIGEST_SHA256, UPDATE_ERR_DIGEST_MISMATCH},
        {"900150983cd24fb0d6963f7d28e17f7", UPDCOM_DIGEST_MD5, UPDATE_ERR_DIGEST_MISMATCH},
        {"", UPDCOM_DIGEST_MD5, UPDATE_ERR_DIGEST_MISMATCH},
        {nullptr, UPDCOM_DIGEST_MD5, UPDATE_ERR_INVALID_ARGUMENT},
        {kAbcMd5, 5, UPDATE_ERR_DIGEST_UNKNOWN_ALGORITHM},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckDigest(path.c_str(), c.expected, c.algorithm), c.rc)
            << (c.expected != nullptr ? c.expected : "(null)");
    }
    EXPECT_EQ(CheckDigest(dir.file("missing").c_str(), kAbcMd5, UPDCOM_DIGEST_MD5), ENOENT);
}

TEST_F(DigestFileTest, EqualFiles) {
    const std::string a = dir.write("a", "same text");
    const std::string b = dir.write("b", "same text");
    const std::string c = dir.write("c", "same texT");
    const std::string missing = dir.file("missing");
    for (int algorithm : {UPDCOM_DIGEST_MD5, UPDCOM_DIGEST_SHA256}) {
        EXPECT_TRUE(UpdcomCheckEqualFiles(a.c_str(), b.c_str(), algorithm));
        EXPECT_FALSE(UpdcomCheckEqualFiles(a.c_str(), c.c_str(), algorithm));
        EXPECT_FALSE(UpdcomCheckEqualFiles(a.c_str(), missing.c_str(), algorithm));
        EXPECT_FALSE(UpdcomCheckEqualFiles(missing.c_str(), missing.c_str(), algorithm));
    }
    EXPECT_FALSE(UpdcomCheckEqualFiles(a.c_str(), b.c_str(), 2));

    KX_string digestA;
    KX_string digestB;
    EXPECT_FALSE(
        UpdcomCheckEqualFilesEx(a.c_str(), c.c_str(), &digestA, &digestB, UPDCOM_DIGEST_MD5));
    EXPECT_EQ(digestA.size(), 32u);
    EXPECT_EQ(digestB.size(), 32u);
    EXPECT_NE(digestA, digestB);
    EXPECT_FALSE(
        UpdcomCheckEqualFilesEx(a.c_str(), b.c_str(), nullptr, &digestB, UPDCOM_DIGEST_MD5));

    const std::string abc = dir.write("abc", "abc");
    KX_string digest;
    EXPECT_TRUE(UpdcomCheckEqualFilesEx2(abc.c_str(), &digest, kAbcSha256, UPDCOM_DIGEST_SHA256));
    EXPECT_EQ(digest, kAbcSha256);
    EXPECT_FALSE(
        UpdcomCheckEqualFilesEx2(abc.c_str(), nullptr, kEmptySha256, UPDCOM_DIGEST_SHA256));
    EXPECT_FALSE(UpdcomCheckEqualFilesEx2(abc.c_str(), &digest, nullptr, UPDCOM_DIGEST_MD5));
}

}  // namespace

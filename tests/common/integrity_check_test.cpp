// Self-check of index and info files against their own digest line.
#include "common/integrity_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/kx_unique_handle.h"
#include "common/digest_file.h"
#include "common/digest_manager.h"
#include "common/update_codes.h"
#include "support/temp_dir.h"

namespace {

using skarpel::testing::TempDirTest;

// Returns the hex text GetStringDigest produces for the given algorithm. A failing call is only
// reported through EXPECT_EQ and the digest is still returned, so the case that uses it then fails
// on its own comparison instead of stopping the test.
std::string digest_of(const std::string& text, int algorithm) {
    KX_string digest;
    EXPECT_EQ(GetStringDigest(KX_string::from(text), &digest, algorithm), UPDATE_OK);
    return digest.str();
}
std::string md5(const std::string& text) {
    return digest_of(text, UPDCOM_DIGEST_MD5);
}
std::string sha(const std::string& text) {
    return digest_of(text, UPDCOM_DIGEST_SHA256);
}

// Builds the newer digest line form: a self-closing CHECKSUM element with type, algorithm and
// value attributes, ended by LF. Cases append it directly after the body.
std::string checksum_line(const char* type, const char* algorithm, const std::string& value) {
    return std::string("<CHECKSUM type=\"") + type + "\" algorithm=\"" + algorithm + "\" value=\"" +
           value + "\"/>\n";
}

// Puts a CR before every LF, so "a\nb\n" becomes "a\r\nb\r\n". Text that already holds CRLF would
// gain a second CR.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// kBody and kBodyChanged differ in one byte, "engine" against "engina". A digest taken of kBody
// must therefore fail when it is checked against kBodyChanged.
const std::string kBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<INDEX>\n  <MODULE NAME=\"engine\"/>\n</INDEX>\n";
const std::string kBodyChanged =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<INDEX>\n  <MODULE NAME=\"engina\"/>\n</INDEX>\n";

// kind selects index or info handling, and rc is the return code the checker must give for
// content.
struct Case {
    const char* name;
    int kind;
    std::string content;
    int rc;
};

// Upper-cases through unsigned char so bytes above 127 never reach toupper as negative values. The
// upper-case case uses it to show that expected hex text is compared without regard to case.
std::string upper(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

class IntegrityCheckTest : public TempDirTest {
  protected:
    // Every call writes to the same file name, so each case overwrites the last. The file is
    // opened in binary mode so CRLF bytes reach the checker unchanged, and the handle closes when
    // it leaves scope. A failed open is reported but not fatal; the null handle then reaches the
    // FD variant, which the next test shows returns invalid argument.
    int check(const std::string& content, int kind) {
        const std::string path = dir.write("checked", content);
        const KX_unique_file file(std::fopen(path.c_str(), "rb"));
        EXPECT_TRUE(file);
        return UpdcomCheckFileIntegrityFD(file.get(), kind);
    }
};

// Cases show that index files hash CRLF as LF while info files hash bytes as read, that digest
// lines are left out of the hashed text, that a CHECKSUM SHA256 line overrides an earlier MD5 line
// and ends the search, that an older index line ends hashing, and that malformed digest lines give
// distinct codes.
TEST_F(IntegrityCheckTest, DigestLinesOfEveryForm) {
    const int index = UPDCOM_FILE_KIND_INDEX;
    const int info = UPDCOM_FILE_KIND_INFO;
    // A comment line of over 3000 bytes. Its case expects the SHA256 over the body and this whole
    // line, so the checker has to treat a line read in pieces as one line.
    const std::string long_line = "<!-- " + std::string(3000, 'x') + " -->\n";
    // The length 19 is passed explicitly so the string keeps the NUL and the bytes after it. The
    // changed copy differs only after the NUL, so a checker that stopped hashing at the NUL would
    // let it pass.
    const std::string with_nul = std::string("<INDEX>a\0b</INDEX>\n", 19);
    const std::string with_nul_changed = std::string("<INDEX>a\0c</INDEX>\n", 19);
    const Case cases[] = {
        {"older index line", index, kBody + "<" + md5(kBody) + ">\n", UPDATE_OK},
        {"older index line, upper case", index, kBody + "<" + upper(md5(kBody)) + ">\n", UPDATE_OK},
        {"older index line at end of file", index, kBody + "<" + md5(kBody) + ">", UPDATE_OK},
        {"index CRLF hashed as LF", index, with_crlf(kBody) + "<" + md5(kBody) + ">\r\n",
         UPDATE_OK},
        {"index CRLF digest of CRLF text", index,
         with_crlf(kBody) + "<" + md5(with_crlf(kBody)) + ">\r\n", UPDATE_ERR_INTEGRITY},
        {"info CRLF hashed as read", info,
         with_crlf(kBody) + "<MD5 value=\"" + md5(with_crlf(kBody)) + "\"/>\r\n", UPDATE_OK},
        {"info CRLF digest of LF text", info,
         with_crlf(kBody) + "<MD5 value=\"" + md5(kBody) + "\"/>\r\n", UPDATE_ERR_INTEGRITY},
        {"index CHECKSUM SHA256", index, kBody + checksum_line("IDX", "SHA256", sha(kBody)),
         UPDATE_OK},
        {"index CHECKSUM MD5", index, kBody + checksum_line("IDX", "MD5", md5(kBody)), UPDATE_OK},
        {"info MD5 then CHECKSUM SHA256: SHA256 checked", info,
         kBody + "<MD5 value=\"" + md5("other") + "\"/>\n" +
             checksum_line("INFO", "SHA256", sha(kBody)),
         UPDATE_OK},
        {"info MD5 then wrong CHECKSUM SHA256", info,
         kBody + "<MD5 value=\"" + md5(kBody) + "\"/>\n" +
             checksum_line("INFO", "SHA256", sha("other")),
         UPDATE_ERR_INTEGRITY},
        {"SHA256 line is final", info,
         kBody + checksum_line("INFO", "SHA256", sha(kBody)) + "<MD5 value=\"0\"/>\n", UPDATE_OK},
        {"text after the digest line is not hashed", index,
         kBody + "<" + md5(kBody) + ">\ntrailing text\n" + checksum_line("IDX", "MD5", "00"),
         UPDATE_OK},
        {"changed byte", index, kBodyChanged + "<" + md5(kBody) + ">\n", UPDATE_ERR_INTEGRITY},
        {"changed byte, SHA256", info, kBodyChanged + checksum_line("INFO", "SHA256", sha(kBody)),
         UPDATE_ERR_INTEGRITY},
        {"long lines arrive in pieces", index,
         kBody + long_line + checksum_line("IDX", "SHA256", sha(kBody + long_line)), UPDATE_OK},
        {"bytes after a NUL are hashed", index,
         with_nul + checksum_line("IDX", "SHA256", sha(with_nul)), UPDATE_OK},
        {"bytes after a NUL are checked", index,
         with_nul_changed + checksum_line("IDX", "SHA256", sha(with_nul)), UPDATE_ERR_INTEGRITY},
        {"CHECKSUM of another kind", info, kBody + checksum_line("IDX", "SHA256", sha(kBody)),
         UPDATE_ERR_INTEGRITY},
        {"CHECKSUM with another algorithm", index, kBody + checksum_line("IDX", "SHA1", "00"),
         UPDATE_ERR_INTEGRITY},
        {"MD5 line in an index file is text", index,
         kBody + "<MD5 value=\"" + md5(kBody) + "\"/>\n", UPDATE_ERR_DIGEST_ELEMENT},
        {"no digest line", index, kBody, UPDATE_ERR_DIGEST_ELEMENT},
        {"empty file", info, "", UPDATE_ERR_DIGEST_ELEMENT},
        {"expected text not hexadecimal", index, kBody + "<" + std::string(32, 'g') + ">\n",
         UPDATE_ERR_DIGEST_BAD_HEX},
        {"expected text too long", info,
         kBody + checksum_line("INFO", "SHA256", std::string(258, 'a')), UPDATE_ERR_NO_MEMORY},
        {"expected text shorter than the digest", info,
         kBody + checksum_line("INFO", "SHA256", sha(kBody).substr(0, 62)), UPDATE_ERR_INTEGRITY},
        {"empty expected text", info, kBody + checksum_line("INFO", "MD5", ""),
         UPDATE_ERR_INTEGRITY},
        {"digest line that does not parse", info,
         kBody + "<CHECKSUM type=\"INFO\" algorithm=\"MD5\" value=\"x\">\n", UPDATE_ERR_NO_MEMORY},
        // A digest line is one well-formed element; anything beside it or inside it twice is not.
        {"text after the digest element", index,
         kBody + "<CHECKSUM type=\"IDX\" algorithm=\"MD5\" value=\"" + md5(kBody) +
             "\"/> trailing\n",
         UPDATE_ERR_NO_MEMORY},
        {"attribute given twice", index,
         kBody + "<CHECKSUM type=\"IDX\" type=\"INFO\" algorithm=\"MD5\" value=\"" +
             md5(kBody) + "\"/>\n",
         UPDATE_ERR_NO_MEMORY},
        {"undefined entity in the digest line", info,
         kBody + "<MD5 value=\"" + md5(kBody) + "&x;\"/>\n", UPDATE_ERR_NO_MEMORY},
        {"older form needs 32 letters or digits", index,
         kBody + "<" + md5(kBody).substr(0, 31) + "-" + ">\n", UPDATE_ERR_DIGEST_ELEMENT},
    };
    // EXPECT rather than ASSERT, so every row runs and a failure prints the case name.
    for (const auto& c : cases) {
        EXPECT_EQ(check(c.content, c.kind), c.rc) << c.name;
    }
}

// The path variant folds every failure into UPDATE_ERR_INTEGRITY and writes the underlying cause
// to detail. That cause is the inner code for a missing digest line, or errno ENOENT for a missing
// file. The detail pointer is optional, as the calls that leave it out show.
TEST_F(IntegrityCheckTest, FileCheckReportsEveryFailureAs519) {
    // detail starts at -1 so the first check shows it is also written on success, with UPDATE_OK.
    int detail = -1;
    const std::string good = dir.write("good.idx", kBody + "<" + md5(kBody) + ">\n");
    EXPECT_EQ(UpdcomCheckFileIntegrity(good.c_str(), UPDCOM_FILE_KIND_INDEX, &detail), UPDATE_OK);
    EXPECT_EQ(detail, UPDATE_OK);

    const std::string bare = dir.write("bare.idx", kBody);
    EXPECT_EQ(UpdcomCheckFileIntegrity(bare.c_str(), UPDCOM_FILE_KIND_INDEX, &detail),
              UPDATE_ERR_INTEGRITY);
    EXPECT_EQ(detail, UPDATE_ERR_DIGEST_ELEMENT);

    EXPECT_EQ(UpdcomCheckFileIntegrity(dir.file("missing").c_str(), UPDCOM_FILE_KIND_INFO, &detail),
              UPDATE_ERR_INTEGRITY);
    EXPECT_EQ(detail, ENOENT);

    // Kind 2 is rejected here, as DigestTagAttrCreate rejects it below.
    EXPECT_EQ(UpdcomCheckFileIntegrity(good.c_str(), 2), UPDATE_ERR_INTEGRITY);
    EXPECT_EQ(UpdcomCheckFileIntegrity(nullptr, UPDCOM_FILE_KIND_INDEX),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdcomCheckFileIntegrityFD(nullptr, UPDCOM_FILE_KIND_INDEX),
              UPDATE_ERR_INVALID_ARGUMENT);
}

// The record is a small parser state. Create needs a null out-pointer. Fill scans one line and
// sets found. The getters report the expected hex text and the algorithm. Destroy nulls the
// caller's pointer.
TEST(DigestTagAttr, RecordLifecycleAndArguments) {
    DigestTagAttr* record = nullptr;
    EXPECT_EQ(DigestTagAttrCreate(nullptr, UPDCOM_FILE_KIND_INFO), UPDATE_ERR_INVALID_ARGUMENT);
    // A refused kind leaves the out-pointer null, which the next line checks.
    EXPECT_EQ(DigestTagAttrCreate(&record, 2), UPDATE_ERR_DIGEST_ELEMENT);
    EXPECT_EQ(record, nullptr);
    ASSERT_EQ(DigestTagAttrCreate(&record, UPDCOM_FILE_KIND_INFO), UPDATE_OK);
    // second aliases the live record, so Create must refuse a non-null out-pointer rather than
    // overwrite it.
    DigestTagAttr* second = record;
    EXPECT_EQ(DigestTagAttrCreate(&second, UPDCOM_FILE_KIND_INFO), UPDATE_ERR_INVALID_ARGUMENT);

    // text and length start non-null and nonzero so the test shows a fresh record's getter
    // overwrites them with null and 0.
    const char* text = "x";
    std::size_t length = 9;
    ASSERT_EQ(DigestTagAttrHexDigestGet(record, &text, &length), UPDATE_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);

    bool found = true;
    const std::string plain = "<MODULE/>\n";
    // A line that is not a digest line returns UPDATE_OK with found false, so a caller keeps
    // scanning.
    ASSERT_EQ(DigestTagAttrFill(record, plain.data(), plain.size(), &found), UPDATE_OK);
    EXPECT_FALSE(found);

    const std::string line = checksum_line("INFO", "SHA256", "ab01");
    ASSERT_EQ(DigestTagAttrFill(record, line.data(), line.size(), &found), UPDATE_OK);
    EXPECT_TRUE(found);
    ASSERT_EQ(DigestTagAttrHexDigestGet(record, &text, &length), UPDATE_OK);
    EXPECT_STREQ(text, "ab01");
    EXPECT_EQ(length, 4u);
    int algorithm = -1;
    ASSERT_EQ(DigestTagAttrAlgorithmGet(record, &algorithm), UPDATE_OK);
    EXPECT_EQ(algorithm, UPDCOM_DIGEST_SHA256);

    // A digest line of another kind empties the expected digest and falls back to MD5.
    const std::string other = checksum_line("IDX", "SHA256", "ab01");
    ASSERT_EQ(DigestTagAttrFill(record, other.data(), other.size(), &found), UPDATE_OK);
    ASSERT_EQ(DigestTagAttrHexDigestGet(record, &text, &length), UPDATE_OK);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(DigestTagAttrAlgorithmGet(record, &algorithm), UPDATE_OK);
    EXPECT_EQ(algorithm, UPDCOM_DIGEST_MD5);

    EXPECT_EQ(DigestTagAttrFill(nullptr, line.data(), line.size(), &found),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DigestTagAttrFill(record, nullptr, 4, &found), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DigestTagAttrFill(record, line.data(), line.size(), nullptr),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DigestTagAttrHexDigestGet(nullptr, &text, &length), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DigestTagAttrAlgorithmGet(record, nullptr), UPDATE_ERR_INVALID_ARGUMENT);

    DigestTagAttrDestroy(&record);
    EXPECT_EQ(record, nullptr);
    // A second Destroy on the now-null pointer is called to show it is tolerated.
    DigestTagAttrDestroy(&record);
}

}  // namespace

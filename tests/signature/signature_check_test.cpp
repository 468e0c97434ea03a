// End-to-end checks of signed files made by the real signer: every result code of the full and the
// short check, the regions left out of the digests, and the older-trailer fallback.
#include "signature_fixtures.h"

#include "signature/frame_reader.h"
#include "signature/signature_check.h"
#include "signature/signature_keys.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace signature_test;
using skarpel::testing::TempDirTest;
using skarpel::testing::read_file;

// The content each case starts from. empty and missing both make an empty string, and a missing
// file is simply never written.
enum class Content { elf, large_elf, mz, mz_plus, cut_mz, empty, missing, early_marker };

std::string make_content(Content content) {
    switch (content) {
        case Content::elf: return tiny_elf();
        case Content::large_elf: return tiny_elf(700000);  // beyond the frame search window
        case Content::mz: return tiny_mz(0x10B);
        case Content::mz_plus: return tiny_mz(0x20B);
        case Content::cut_mz: return tiny_mz().substr(0, 100);  // PE header beyond the end
        // Three bytes and then the trailer marker, so the marker begins at offset 3.
        case Content::early_marker: return "abc" + std::string(KXSIGN_TRAILER_MARKER);
        case Content::empty:
        case Content::missing: return "";
    }
    return "";
}

using Tamper = std::function<void(std::string*)>;

// XOR with 0x5A changes four bits of the byte at a fixed content offset.
Tamper flip_byte(std::size_t at) {
    return [at](std::string* f) { (*f)[at] = static_cast<char>((*f)[at] ^ 0x5A); };
}
// The offset counts from frame_start, found in the signed bytes, so the tamper follows the frame
// wherever the content size puts it.
Tamper flip_frame_byte(std::size_t offset_in_frame) {
    return [offset_in_frame](std::string* f) {
        const std::size_t at = locate_frame(*f).frame_start + offset_in_frame;
        (*f)[at] = static_cast<char>((*f)[at] ^ 0x5A);
    };
}
// Writes at an offset into the entry that locate_frame reports, after signing.
Tamper set_entry_byte(std::size_t offset, char value) {
    return [offset, value](std::string* f) { (*f)[locate_frame(*f).entry() + offset] = value; };
}
// Writes a little-endian word at an offset into the entry that locate_frame reports, such as the
// entry's data size at 7 or its data offset at 2.
Tamper set_entry_word(std::size_t offset, uint32_t value) {
    return [offset, value](std::string* f) { put_le32(f, locate_frame(*f).entry() + offset, value); };
}
const Tamper kAppendByte = [](std::string* f) { f->push_back('x'); };
// Sets the padding word 6 bytes before the marker to 33 and appends zeros so that the file matches
// the new value. With 6 padding bytes, 27 zeros are appended.
const Tamper kTrailingPadding33 = [](std::string* f) {
    const FrameSpot spot = locate_frame(*f);
    const std::size_t padding = f->size() - spot.marker - KXSIGN_MARKER_SIZE;
    put_le32(f, spot.marker - 6, 33);
    f->append(33 - padding, '\0');
};
// Sets the header's leading-padding word, 17 bytes into the frame, to 33 without adding any bytes.
const Tamper kLeadingPadding33 = [](std::string* f) {
    put_le32(f, locate_frame(*f).frame_start + 17, 33);
};
// Replaces the form character just before the marker with 'Q', which is neither B nor T.
const Tamper kUnknownForm = [](std::string* f) { (*f)[locate_frame(*f).marker - 1] = 'Q'; };

// file_kind is passed through to the check, short_check chooses the short check over the full one,
// and expected and code are what the check must report. Cases with needs_second_key are skipped
// when kSecondKeyEmbedded is false.
struct CheckCase {
    const char* name;
    Content content;
    // Signer arguments before the file name; "%P" and "%D" stand for the two private keys.
    std::vector<std::string> signer;
    Tamper tamper;
    int file_kind;
    bool short_check;
    bool expected;
    uint32_t code;
    bool needs_second_key;
};

// Signer patterns that signer_args expands. An empty pattern leaves the file unsigned.
const std::vector<std::string> kSignP = {"frame", "--entry=P:%P"};
const std::vector<std::string> kSignD = {"frame", "--entry=D:%D"};
const std::vector<std::string> kSignText = {"frame", "--form=T", "--entry=P:%P"};
const std::vector<std::string> kTrailerB = {"trailer", "--key=%D"};
const std::vector<std::string> kTrailerT = {"trailer", "--form=T", "--key=%D"};

// The function-local static builds the table once, with its Tamper functions, on first use.
const std::vector<CheckCase>& check_cases() {
    static const std::vector<CheckCase> cases = {
        {"signed ELF", Content::elf, kSignP, nullptr, 0, false, true, 3, false},
        {"signed ELF, engine kind", Content::elf, kSignP, nullptr, 2, false, true, 3, false},
        {"signed ELF, one byte appended", Content::elf, kSignP, kAppendByte, 0, false, false, 9, false},
        {"signed ELF, content byte changed", Content::elf, kSignP, flip_byte(10), 0, false, false, 9, false},
        {"signed ELF, first byte changed", Content::elf, kSignP, flip_byte(0), 2, false, false, 9, false},
        {"large signed file", Content::large_elf, kSignP, nullptr, 0, false, true, 3, false},
        {"large signed file, last content byte changed", Content::large_elf, kSignP,
         flip_byte(699999), 0, false, false, 9, false},
        {"signed MZ, checksum changed", Content::mz, kSignP, flip_byte(kChecksumField + 2), 0, false,
         true, 3, false},
        {"signed MZ, certificate changed", Content::mz, kSignP, flip_byte(kCertificateTable + 0x3F), 0,
         false, true, 3, false},
        {"signed MZ, other header byte changed", Content::mz, kSignP, flip_byte(kPlainMzByte), 0,
         false, false, 9, false},
        {"signed PE32+, checksum changed", Content::mz_plus, kSignP, flip_byte(kChecksumField), 0,
         false, true, 3, false},
        {"signed PE32+, certificate changed", Content::mz_plus, kSignP,
         flip_byte(kCertificateTable + 1), 0, false, true, 3, false},
        {"MZ without its PE header", Content::cut_mz, {}, nullptr, 0, false, false, 5, false},
        {"signed with the second key", Content::elf, kSignD, nullptr, 2, false, false, 11, true},
        {"second key, content changed", Content::elf, kSignD, flip_byte(5), 2, false, false, 9, true},
        {"text form", Content::elf, kSignText, nullptr, 0, false, true, 3, false},
        {"text form, content changed", Content::mz, kSignText, flip_byte(kPlainMzByte), 0, false,
         false, 9, false},
        {"text form, certificate changed", Content::mz, kSignText, flip_byte(kCertificateTable), 0,
         false, true, 3, false},
        {"text form, padded, two entries", Content::elf,
         {"frame", "--form=T", "--leading-padding=5", "--trailing-padding=32", "--entry=P:%P",
          "--entry=P:%P"},
         nullptr, 0, false, true, 3, false},
        {"binary form, padded, two entries", Content::elf,
         {"frame", "--leading-padding=32", "--trailing-padding=0", "--entry=P:%P", "--entry=D:%D"},
         nullptr, 0, false, true, 3, false},
        {"no frame", Content::elf, {}, nullptr, 0, false, false, 7, false},
        {"no frame, engine kind", Content::elf, {}, nullptr, 2, false, false, 7, false},
        {"older trailer B, engine kind", Content::elf, kTrailerB, nullptr, 2, false, true, 2, true},
        {"older trailer T, kind 1", Content::elf, kTrailerT, nullptr, 1, false, true, 2, true},
        {"older trailer, kind 0 has no fallback", Content::elf, kTrailerB, nullptr, 0, false, false,
         7, true},
        {"older trailer, content changed", Content::elf, kTrailerB, flip_byte(7), 2, false, false, 7,
         true},
        {"trailing padding 33", Content::elf, kSignP, kTrailingPadding33, 0, false, false, 8, false},
        {"leading padding 33", Content::elf, kSignP, kLeadingPadding33, 0, false, false, 8, false},
        {"trailer marker within the first 21 bytes", Content::early_marker, {}, nullptr, 0, false,
         false, 8, false},
        {"entry data size 255", Content::elf, kSignP, set_entry_word(7, 255), 0, false, false, 8, false},
        {"key id X", Content::elf, kSignP, set_entry_byte(11, 'X'), 0, false, false, 8, false},
        {"signed with a foreign key", Content::elf, {"frame", "--entry=P:%D"}, nullptr, 0, false,
         false, 8, false},
        {"second-key entry signed with a foreign key", Content::elf, {"frame", "--entry=D:%F"},
         nullptr, 2, false, false, 8, false},
        {"release entry signed with a foreign key", Content::elf, {"frame", "--entry=P:%F"},
         nullptr, 2, false, false, 8, false},
        {"older trailer signed with a foreign key", Content::elf, {"trailer", "--key=%F"}, nullptr,
         2, false, false, 7, false},
        {"frame length beyond the file", Content::elf, kSignP,
         [](std::string* f) { put_le32(f, locate_frame(*f).marker - 11, 0x7FFFFFF0); }, 0, false,
         false, 8, false},
        {"entry table beyond the trailer", Content::elf, kSignP,
         [](std::string* f) { (*f)[locate_frame(*f).frame_start + 26] = '\xFF'; }, 0, false, false,
         8, false},
        {"entry data beyond the file", Content::elf, kSignP, set_entry_word(2, 0xFFFFFF00), 0, false,
         false, 13, false},
        {"RSA block damaged", Content::elf, kSignP, flip_frame_byte(100), 0, false, false, 8, false},
        {"no RSA entry", Content::elf, kSignP, set_entry_byte(0, 5), 0, false, false, 10, false},
        {"header marker damaged", Content::elf, kSignP, flip_frame_byte(3), 0, false, false, 7, false},
        {"unknown form character", Content::elf, kSignP, kUnknownForm, 0, false, false, 7, false},
        {"empty file", Content::empty, {}, nullptr, 0, false, false, 13, false},
        {"missing file", Content::missing, {}, nullptr, 2, false, false, 1, false},
        {"short check, signed", Content::large_elf, kSignP, nullptr, 0, true, true, 3, false},
        {"short check ignores bytes after 4096", Content::large_elf, kSignP, flip_byte(5000), 0, true,
         true, 3, false},
        {"short check, byte within 4096 changed", Content::large_elf, kSignP, flip_byte(4095), 0, true,
         false, 9, false},
        {"short check, small file changed", Content::elf, kSignText, flip_byte(199), 0, true, false, 9,
         false},
        {"short check, older trailer B", Content::large_elf, kTrailerB, nullptr, 2, true, true, 2, true},
        {"short check refuses the T trailer", Content::large_elf, kTrailerT, nullptr, 2, true, false, 7,
         true},
    };
    return cases;
}

// "%F": a key pair that is neither of the embedded ones, made by the test.
std::string foreign_key;

// Replaces the first %P, %D or %F in each argument with a key file path and then appends the file.
// For example, "--entry=P:%P" becomes "--entry=P:" followed by release_key_pem(). foreign_key is
// set by ResultsOfSignedAndDamagedFiles, which must run before any %F pattern is used.
std::vector<std::string> signer_args(const std::vector<std::string>& pattern, const std::string& file) {
    std::vector<std::string> args;
    for (std::string arg : pattern) {
        if (const auto at = arg.find("%P"); at != std::string::npos) arg.replace(at, 2, release_key_pem());
        if (const auto at = arg.find("%D"); at != std::string::npos) arg.replace(at, 2, second_key_pem());
        if (const auto at = arg.find("%F"); at != std::string::npos) arg.replace(at, 2, foreign_key);
        args.push_back(arg);
    }
    args.push_back(file);
    return args;
}

class SignatureCheckTest : public TempDirTest {};

// Makes the foreign key once with the openssl tool. Each case then works in its own file, named
// case0, case1 and so on.
TEST_F(SignatureCheckTest, ResultsOfSignedAndDamagedFiles) {
    const std::vector<uint8_t> key = release_modulus();
    ASSERT_EQ(key.size(), KXSIGN_KEY_SIZE);
    foreign_key = dir.file("foreign.pem");
    ASSERT_EQ(run_program({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt",
                           "rsa_keygen_bits:2048", "-out", foreign_key}),
              0);
    int index = 0;
    for (const CheckCase& c : check_cases()) {
        SCOPED_TRACE(c.name);
        const std::string name = "case" + std::to_string(index++);
        const std::string path = dir.file(name);
        // index was already advanced above, so a skipped case keeps its number and the later cases
        // keep their file names.
        if (c.needs_second_key && !kSecondKeyEmbedded) continue;
        // Nothing is written for a missing case, so the check sees a path that does not exist.
        if (c.content != Content::missing) dir.write(name, make_content(c.content));
        if (!c.signer.empty()) {
            ASSERT_EQ(run_signer(signer_args(c.signer, path)), 0);
        }
        if (c.tamper) {
            std::string bytes = read_file(path);
            c.tamper(&bytes);
            dir.write(name, bytes);
        }
        uint32_t code = 0;
        // Both checks get the test release modulus, 256 bytes, as the public key.
        const bool passed =
            c.short_check
                ? KXSIGN_IsMorvaneFile_CustompublicKeyA(path.c_str(), &code, c.file_kind,
                                                        key.data(), 256, nullptr)
                : KXSIGN_IsNotModifiedMorvaneFile_CustompublicKeyA(path.c_str(), &code, c.file_kind,
                                                                   key.data(), 256, nullptr);
        EXPECT_EQ(passed, c.expected);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(SignatureCheckTest, BuiltInReleaseKeyVerifiesReleaseEntries) {
    // Skipped when kReleaseKeyEmbedded is false, because these checks use the built-in key rather
    // than a key argument.
    if (!kReleaseKeyEmbedded) GTEST_SKIP() << "a product release key is embedded";
    const std::string path = dir.write("program", tiny_mz());
    ASSERT_EQ(run_signer(signer_args(kSignP, path)), 0);
    uint32_t code = 0;
    EXPECT_TRUE(KXSIGN_IsNotModifiedMorvaneFileA(path.c_str(), &code, 2, nullptr));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(KXSIGN_IsMorvaneFileA(path.c_str(), &code, 2, nullptr));
    EXPECT_EQ(code, 3u);
}

// A null path, a null key, a key size of 0 or a key size of 128 must each make IsKXSignSigned
// return false with code 4.
TEST_F(SignatureCheckTest, NullArgumentsGiveInvalidArgument) {
    const std::string path = dir.write("program", tiny_elf());
    const std::vector<uint8_t> key = release_modulus();
    struct Case {
        const char* path;
        const uint8_t* key;
        uint32_t key_size;
    };
    const Case cases[] = {{nullptr, key.data(), 256}, {path.c_str(), nullptr, 256},
                          {path.c_str(), key.data(), 0}, {path.c_str(), key.data(), 128}};
    for (const Case& c : cases) {
        uint32_t code = 0;
        EXPECT_FALSE(IsKXSignSigned(c.path, &code, 0, c.key, c.key_size, false, nullptr));
        EXPECT_EQ(code, 4u);
    }
}

// One entry and 6 bytes of trailing padding: frame length 338, trailer 22, signature area 360.
TEST_F(SignatureCheckTest, FrameWithSixPaddingBytesHasTheDocumentedLengths) {
    const std::string content = tiny_elf(100);
    const std::string path = dir.write("program", content);
    ASSERT_EQ(run_signer(signer_args({"frame", "--trailing-padding=6", "--entry=P:%P"}, path)), 0);
    const std::string signed_file = read_file(path);
    // 360 = frame length 338 + trailer 22, appended after the content.
    ASSERT_EQ(signed_file.size(), content.size() + 360);

    KX_unique_fd file(::open(path.c_str(), O_RDONLY));
    SignatureMainFrame frame;
    uint32_t area = 0, trailer = 0, code = 0;
    // GetMainFrame must report exactly the lengths stated in the comment above, so the parsed
    // values show that layout is what the signer wrote.
    ASSERT_TRUE(GetMainFrame(&frame, &area, &trailer, file.get(), signed_file.size(), &code, nullptr));
    EXPECT_EQ(frame.frame_length, 338u);
    EXPECT_EQ(trailer, 22u);
    EXPECT_EQ(area, 360u);
    EXPECT_EQ(frame.frame_start, content.size());
    ASSERT_EQ(frame.entries.size(), 1u);
    // 59 = header 39 + one entry of 20, the same sizes that EncodeFrameHeader produces.
    EXPECT_EQ(frame.entries[0].data_offset, 59u);
    EXPECT_EQ(frame.entries[0].data_size, 256u);
}

// Both forms of the frame carry the same signed record for the same content.
TEST_F(SignatureCheckTest, TextFormCarriesTheSameRecordAsBinaryForm) {
    const std::vector<uint8_t> key = release_modulus();
    SignatureRecord records[2];
    const char* forms[] = {"--form=B", "--form=T"};
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir.write("program" + std::to_string(i), tiny_mz());
        ASSERT_EQ(run_signer(signer_args({"frame", forms[i], "--entry=P:%P"}, path)), 0);
        KX_unique_fd file(::open(path.c_str(), O_RDONLY));
        SignatureMainFrame frame;
        uint32_t area = 0, trailer = 0, code = 0;
        ASSERT_TRUE(GetMainFrame(&frame, &area, &trailer, file.get(), filelength(file.get()), &code,
                                 nullptr));
        // forms[i][7] is the B or T that follows "--form=".
        EXPECT_EQ(frame.form, forms[i][7]);
        ASSERT_TRUE(DecryptSignature(&records[i], file.get(), frame, frame.entries[0], key.data(),
                                     256, &code, nullptr));
    }
    // The stated length leaves out the 4-byte checksum field, the 8-byte directory entry and the
    // certificate table.
    EXPECT_EQ(records[0].length_low, tiny_mz().size() - 4 - 8 - kCertificateSize);
    EXPECT_EQ(records[0].length_low, records[1].length_low);
    EXPECT_EQ(0, std::memcmp(records[0].md5, records[1].md5, 16));
    EXPECT_EQ(0, std::memcmp(records[0].sha256, records[1].sha256, 32));
    EXPECT_EQ(0, std::memcmp(records[0].short_md5, records[1].short_md5, 16));
}

}  // namespace

namespace {

// The certificate table's directory entry is not signed, so where the table lies is the file's
// word, not the signer's. It must end the signed content; otherwise it could hide bytes inserted
// anywhere, for example a new PE header and code right after the "M".
void insert_hidden_header(std::string* signed_file) {
    constexpr std::size_t kHidden = 0x100;
    std::string hidden = filler(kHidden, 11);
    hidden[0] = 'Z';                                // the file still starts with "MZ"
    put_le32(&hidden, 59, kPeOffset + kHidden);     // e_lfanew at file offset 60
    // Inserting at index 1 keeps the original 'M' in front of the hidden 'Z', so the file still
    // starts with "MZ". Everything after it moves by 0x100.
    signed_file->insert(1, hidden);
    // The directory entry has moved by kHidden as well. It now declares a table at offset 1 of
    // size 0x100, which covers exactly the inserted bytes.
    put_le32(signed_file, certificate_entry(0x10B) + kHidden, 1);
    put_le32(signed_file, certificate_entry(0x10B) + kHidden + 4, kHidden);
}

TEST_F(SignatureCheckTest, CertificateTableMustEndTheSignedContent) {
    const std::vector<uint8_t> key = release_modulus();
    std::string no_table = tiny_mz();
    // A zero offset and size declare no certificate table at all.
    put_le32(&no_table, certificate_entry(0x10B), 0);
    put_le32(&no_table, certificate_entry(0x10B) + 4, 0);
    struct Case {
        const char* name;
        std::string content;
        Tamper tamper;
        bool expected;
        uint32_t code;
    };
    const Case cases[] = {
        {"bytes inserted after the first one and declared a certificate table", no_table,
         insert_hidden_header, false, 9},
        {"certificate table moved into the content", tiny_mz(),
         [](std::string* f) { put_le32(f, certificate_entry(0x10B), 0x100); }, false, 9},
        // Signed before the table reached over the frame: the stated length no longer matches.
        {"certificate table grown over the frame after signing", tiny_mz(),
         [](std::string* f) {
             put_le32(f, certificate_entry(0x10B) + 4,
                      static_cast<uint32_t>(f->size() - kCertificateTable));
         },
         false, 9},
        // The table's own bytes are left out, whatever they hold: Authenticode's property too.
        {"bytes added at the end of the certificate table", tiny_mz(),
         [](std::string* f) {
             // Inserting 5 bytes before the frame and growing the table by 5 keeps the table
             // ending at the frame. The check then passes with code 3.
             const std::size_t start = locate_frame(*f).frame_start;
             f->insert(start, "extra");
             put_le32(f, certificate_entry(0x10B) + 4, kCertificateSize + 5);
         },
         true, 3},
        {"bytes added after the certificate table", tiny_mz(),
         [](std::string* f) { f->insert(locate_frame(*f).frame_start, "extra"); }, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("program", c.content);
        ASSERT_EQ(run_signer(signer_args(kSignP, path)), 0);
        std::string bytes = read_file(path);
        c.tamper(&bytes);
        dir.write("program", bytes);
        uint32_t code = 0;
        EXPECT_EQ(KXSIGN_IsNotModifiedMorvaneFile_CustompublicKeyA(path.c_str(), &code, 2,
                                                                   key.data(), 256, nullptr),
                  c.expected);
        EXPECT_EQ(code, c.code);
    }

    // The signer refuses an executable whose certificate table does not end it.
    std::string table_inside = tiny_mz();
    // One byte short, the table leaves a byte after it. The signer exits 1 and leaves the file
    // unchanged.
    put_le32(&table_inside, certificate_entry(0x10B) + 4, kCertificateSize - 1);
    const std::string path = dir.write("inside", table_inside);
    EXPECT_EQ(run_signer(signer_args(kSignP, path)), 1);
    EXPECT_EQ(read_file(path), table_inside);
}

// Reads the signed record of a file signed with the test release key.
SignatureRecord signed_record_of(const std::string& path) {
    // Reads the first entry's record with the test release modulus. Failures are reported, and the
    // record is returned as it stands.
    const std::vector<uint8_t> key = release_modulus();
    KX_unique_fd file(::open(path.c_str(), O_RDONLY));
    SignatureMainFrame frame;
    SignatureRecord record;
    uint32_t area = 0, trailer = 0, code = 0;
    EXPECT_TRUE(
        GetMainFrame(&frame, &area, &trailer, file.get(), filelength(file.get()), &code, nullptr));
    EXPECT_TRUE(!frame.entries.empty() &&
                DecryptSignature(&record, file.get(), frame, frame.entries[0], key.data(), 256,
                                 &code, nullptr));
    return record;
}

// Makers often declare the certificate table over the frame they append. The table and the
// signature area then overlap: the digests take each byte once, but the stated length takes off
// both regions' lengths in full.
TEST_F(SignatureCheckTest, CertificateTableDeclaredOverTheAppendedFrame) {
    const std::vector<uint8_t> key = release_modulus();
    std::string content = tiny_mz();
    // 360 = frame length 338 + trailer 22.
    const std::size_t area = 360;  // one entry, frame length 338 and padding to 16 bytes
    // Sizes the table to run from its offset to the end of the file as it will be after signing,
    // that is, over the frame still to come.
    put_le32(&content, certificate_entry(0x10B) + 4,
             static_cast<uint32_t>(content.size() + area - kCertificateTable));
    const std::string path = dir.write("program", content);
    ASSERT_EQ(run_signer(signer_args({"frame", "--trailing-padding=6", "--entry=P:%P"}, path)), 0);
    const std::size_t size = read_file(path).size();
    ASSERT_EQ(size, content.size() + area);

    const uint32_t table = static_cast<uint32_t>(size - kCertificateTable);
    // The overlap is taken off twice, once in table and once in area, so the stated length is size
    // - 12 - table - area.
    EXPECT_EQ(signed_record_of(path).length_low, size - 4 - 8 - table - area);
    EXPECT_EQ(signed_record_of(path).length_high, 0u);
    uint32_t code = 0;
    EXPECT_TRUE(KXSIGN_IsNotModifiedMorvaneFile_CustompublicKeyA(path.c_str(), &code, 2, key.data(),
                                                                 256, nullptr));
    EXPECT_EQ(code, 3u);
}

// A plain DOS program has no PE header and so no certificate table: whatever its bytes at the
// directory's place say, they do not have to end the file, and the regions stay as they are.
TEST_F(SignatureCheckTest, DosProgramWithoutPeHeaderIsSignedAndChecked) {
    const std::vector<uint8_t> key = release_modulus();
    std::string dos = tiny_mz();
    // Replacing the PE signature with "NE" leaves no PE header. The expected length then takes off
    // the 0x10 bytes besides the 4 and 8.
    std::memcpy(dos.data() + kPeOffset, "NE\0\0", 4);
    put_le32(&dos, certificate_entry(0x10B), 0x100);  // "table" inside the program
    put_le32(&dos, certificate_entry(0x10B) + 4, 0x10);
    std::string pe = tiny_mz();
    put_le32(&pe, certificate_entry(0x10B), 0x100);
    put_le32(&pe, certificate_entry(0x10B) + 4, 0x10);

    const std::string dos_path = dir.write("dos", dos);
    ASSERT_EQ(run_signer(signer_args(kSignP, dos_path)), 0);
    EXPECT_EQ(signed_record_of(dos_path).length_low, dos.size() - 4 - 8 - 0x10);
    uint32_t code = 0;
    EXPECT_TRUE(KXSIGN_IsNotModifiedMorvaneFile_CustompublicKeyA(dos_path.c_str(), &code, 2,
                                                                 key.data(), 256, nullptr));
    EXPECT_EQ(code, 3u);

    const std::string pe_path = dir.write("pe", pe);
    // The same directory values in a real PE image put the table inside the program. The signer
    // refuses this with exit 1 and leaves the file unchanged.
    EXPECT_EQ(run_signer(signer_args(kSignP, pe_path)), 1);
    EXPECT_EQ(read_file(pe_path), pe);
}

}  // namespace

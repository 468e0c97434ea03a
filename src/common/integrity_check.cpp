// Digest lines and the self-check of index and info files.
#include "common/integrity_check.h"

#include <cctype>
#include <cerrno>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"
#include "common/digest_index.h"
#include "common/digest_manager.h"
#include "common/update_codes.h"
#include "common/xml_util.h"

namespace {

// Length of the digest text in an older index digest line.
constexpr std::size_t kOlderIndexLineDigest = 32;
constexpr std::size_t kLineBufferBytes = 1024;  // a line arrives in pieces of at most 1023 bytes
constexpr std::size_t kMaxExpectedDigestText = 256;

// substr clamps, so a line shorter than the prefix compares unequal instead of throwing.
bool starts_with(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

// "<" + 32 letters or digits + ">" at the start of a line longer than 33 bytes.
bool is_older_index_digest_line(std::string_view line) {
    // The shortest accepted line is 34 bytes: "<", then 32 letters or digits, then ">". Anything
    // may follow it.
    if (line.size() <= kOlderIndexLineDigest + 1 || line[0] != '<') return false;
    if (line[kOlderIndexLineDigest + 1] != '>') return false;
    for (std::size_t i = 1; i <= kOlderIndexLineDigest; ++i) {
        if (std::isalnum(static_cast<unsigned char>(line[i])) == 0) return false;
    }
    return true;
}

// Parses a digest line as a small XML document and takes the expected digest from its root
// element, or empties the expected digest when the root is not the digest element of the kind.
int fill_from_xml(DigestTagAttr* record, std::string_view line) {
    pugi::xml_document document;
    // A line with no root element is an argument error, and any other parse failure is reported as
    // UPDATE_ERR_NO_MEMORY.
    const pugi::xml_parse_status parsed = UpdcomXmlLoad(&document, line.data(), line.size());
    if (parsed == pugi::status_no_document_element) return UPDATE_ERR_INVALID_ARGUMENT;
    if (parsed != pugi::status_ok) return UPDATE_ERR_NO_MEMORY;
    const pugi::xml_node root = document.document_element();
    if (!root) return UPDATE_ERR_INVALID_ARGUMENT;

    int algorithm = UPDCOM_DIGEST_MD5;
    const char* value = nullptr;
    if (UpdcomDigestTagAttributesGet(root, record->fileKind, &algorithm, &value)) {
        record->hexDigest = value;
        record->algorithm = algorithm;
    } else {
        record->hexDigest.clear();
        record->algorithm = UPDCOM_DIGEST_MD5;
    }
    // hasDigest is set in both branches. So an unrecognised root still counts as a digest line
    // with empty text, and the computed digest is later compared against all zero bytes.
    record->hasDigest = true;
    return UPDATE_OK;
}

// Reads a file in pieces that end at a line feed or after 1023 bytes.
class LineReader {
  public:
    // The 16384-byte read buffer is independent of the 1023-byte piece limit.
    explicit LineReader(std::FILE* file) : file_(file), buffer_(16384) {}

    // 0 with the next piece in *line; -1 at the end of the file; errno on a read error.
    int next(std::string_view* line) {
        // A piece ends after a line feed, which stays in the piece, or at 1023 bytes. At end of
        // file a partial piece is returned with 0, and the next call returns -1. A read error
        // drops the partial piece. The view points into line_ and is valid only until the next
        // call.
        line_.clear();
        while (line_.size() < kLineBufferBytes - 1) {
            if (at_ == filled_) {
                const int rc = refill();
                if (rc != 0) {
                    if (rc < 0 && !line_.empty()) break;
                    return rc;
                }
            }
            const char ch = buffer_[at_++];
            line_ += ch;
            if (ch == '\n') break;
        }
        *line = line_;
        return 0;
    }

  private:
    int refill() {
        at_ = 0;
        filled_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        if (filled_ > 0) return 0;
        // EIO is returned when errno is 0, so an error code stays positive and apart from the -1
        // end marker.
        if (std::ferror(file_) != 0) return errno != 0 ? errno : EIO;
        return -1;
    }

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    std::string line_;
};

int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Turns the expected digest text into bytes, two hexadecimal digits (either case) per byte; a
// trailing single digit is ignored. 0, 557 for a text longer than 256 characters, 517 for a pair
// that is not hexadecimal.
int expected_digest_bytes(std::string_view text, std::vector<unsigned char>* bytes) {
    if (text.size() > kMaxExpectedDigestText) return UPDATE_ERR_NO_MEMORY;
    // Example: "0aFf" gives the bytes 0x0A and 0xFF.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = hex_value(text[i]);
        const int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) return UPDATE_ERR_DIGEST_BAD_HEX;
        bytes->push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return UPDATE_OK;
}

// Compares the digest with the expected bytes; missing expected bytes count as zero.
bool digest_matches(const unsigned char* digest, std::size_t length,
                    const std::vector<unsigned char>& expected) {
    // Only `length` bytes are compared, and expected bytes past that are not looked at. An empty
    // expected text therefore matches only a digest of all zeros.
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char want = i < expected.size() ? expected[i] : 0;
        if (digest[i] != want) return false;
    }
    return true;
}

// Appends one line of the hashed text; index files are hashed with LF line ends.
int hash_line(UpdcomDigestManagerSet* digests, std::string_view line, int fileKind) {
    // CRLF becomes LF only for index files, and only when the piece ends in CRLF. Info files, and
    // pieces cut at 1023 bytes, are hashed as read.
    if (fileKind == UPDCOM_FILE_KIND_INDEX && line.size() >= 2 &&
        line.substr(line.size() - 2) == "\r\n") {
        const int rc = UpdcomDigestManagerSetAppend(digests, line.data(), line.size() - 2);
        if (rc != UPDATE_OK) return rc;
        return UpdcomDigestManagerSetAppend(digests, "\n", 1);
    }
    return UpdcomDigestManagerSetAppend(digests, line.data(), line.size());
}

int check_integrity(std::FILE* file, int fileKind) {
    UpdcomDigestManagerSet* made_set = nullptr;
    int rc = UpdcomDigestManagerSetInit(&made_set);
    UpdcomDigestManagerSetPtr digests(made_set);
    if (rc != UPDATE_OK) return rc;
    // Both algorithms hash the same text, because the algorithm is known only once the digest line
    // is read.
    for (int algorithm : {UPDCOM_DIGEST_MD5, UPDCOM_DIGEST_SHA256}) {
        rc = UpdcomDigestManagerSetAdd(digests.get(), algorithm);
        if (rc != UPDATE_OK) return rc;
    }
    DigestTagAttr* made_record = nullptr;
    rc = DigestTagAttrCreate(&made_record, fileKind);
    // Wrapped before rc is checked, so the record is deleted on every return below.
    std::unique_ptr<DigestTagAttr> record(made_record);
    if (rc != UPDATE_OK) return rc;

    LineReader reader(file);
    bool seen_digest_line = false;
    std::string_view line;
    for (;;) {
        rc = reader.next(&line);
        // End of file ends the loop, and a read error is returned as its errno value.
        if (rc < 0) break;
        if (rc != 0) return rc;
        bool is_digest_line = false;
        rc = DigestTagAttrFill(record.get(), line.data(), line.size(), &is_digest_line);
        if (rc != UPDATE_OK) return rc;
        // Lines before the first digest line are hashed, and digest lines themselves are not. The
        // first ordinary line after a digest line ends the scan, and the rest of the file is not
        // read.
        if (!is_digest_line) {
            if (seen_digest_line) break;
            rc = hash_line(digests.get(), line, fileKind);
            if (rc != UPDATE_OK) return rc;
            continue;
        }
        // Each digest line refills the record, so an MD5 line followed by a SHA-256 line is
        // checked as SHA-256.
        seen_digest_line = true;
        // A SHA-256 line is final; after an MD5 line another digest line may follow.
        if (record->algorithm == UPDCOM_DIGEST_SHA256) break;
    }
    if (!seen_digest_line) return UPDATE_ERR_DIGEST_ELEMENT;

    const unsigned char* digest = nullptr;
    std::size_t length = 0;
    // Takes the digest of the algorithm named by the last digest line; a null result is reported
    // as a compute error.
    UpdcomDigestManagerSetFinish(digests.get(), record->algorithm, &digest, &length);
    if (digest == nullptr) return UPDATE_ERR_DIGEST_COMPUTE;

    std::vector<unsigned char> expected;
    rc = expected_digest_bytes(record->hexDigest, &expected);
    if (rc != UPDATE_OK) return rc;
    return digest_matches(digest, length, expected) ? UPDATE_OK : UPDATE_ERR_INTEGRITY;
}

}  // namespace

int DigestTagAttrCreate(DigestTagAttr** record, int fileKind) {
    // *record must be null, so an existing record is not overwritten.
    if (record == nullptr || *record != nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    if (fileKind != UPDCOM_FILE_KIND_INDEX && fileKind != UPDCOM_FILE_KIND_INFO) {
        return UPDATE_ERR_DIGEST_ELEMENT;
    }
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        auto made = std::make_unique<DigestTagAttr>();
        made->fileKind = fileKind;
        *record = made.release();
        return UPDATE_OK;
    });
}

int DigestTagAttrFill(DigestTagAttr* record, const char* line, std::size_t length, bool* found) {
    // A null line is accepted only with length 0 and is read as empty.
    if (record == nullptr || found == nullptr || (line == nullptr && length > 0)) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    const std::string_view text(line != nullptr ? line : "", length);
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        // Checks run in this order: the older index form, then "<MD5 " for info files, then
        // "<CHECKSUM " for either kind. Any other line leaves the record untouched and reports not
        // found. On an XML error *found is not written.
        if (record->fileKind == UPDCOM_FILE_KIND_INDEX && is_older_index_digest_line(text)) {
            record->hexDigest.assign(text.substr(1, kOlderIndexLineDigest));
            record->algorithm = UPDCOM_DIGEST_MD5;
            record->hasDigest = true;
            *found = true;
            return UPDATE_OK;
        }
        const bool info_md5_line = record->fileKind == UPDCOM_FILE_KIND_INFO && text.size() > 5 &&
                                   starts_with(text, "<MD5 ");
        const bool checksum_line = text.size() > 10 && starts_with(text, "<CHECKSUM ");
        if (!info_md5_line && !checksum_line) {
            *found = false;
            return UPDATE_OK;
        }
        const int rc = fill_from_xml(record, text);
        if (rc == UPDATE_OK) *found = true;
        return rc;
    });
}

int DigestTagAttrHexDigestGet(const DigestTagAttr* record, const char** text, std::size_t* length) {
    // The text pointer stays valid until the record is refilled or destroyed. Before any digest
    // line it is null with length 0.
    if (record == nullptr || text == nullptr || length == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    *text = record->hasDigest ? record->hexDigest.c_str() : nullptr;
    *length = record->hasDigest ? record->hexDigest.size() : 0;
    return UPDATE_OK;
}

int DigestTagAttrAlgorithmGet(const DigestTagAttr* record, int* algorithm) {
    if (record == nullptr || algorithm == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    *algorithm = record->algorithm;
    return UPDATE_OK;
}

void DigestTagAttrDestroy(DigestTagAttr** record) {
    if (record == nullptr) return;
    // The caller's pointer is set to null, so a second call deletes nothing; a null *record is
    // allowed.
    std::unique_ptr<DigestTagAttr> owned(*record);
    *record = nullptr;
}

int UpdcomCheckFileIntegrityFD(std::FILE* file, int fileKind) {
    // Reads from the file's current position; the file is neither rewound nor closed here.
    if (file == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY,
                              [&] { return check_integrity(file, fileKind); });
}

int UpdcomCheckFileIntegrity(const char* path, int fileKind, int* detail) {
    if (path == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // errno is cleared so that an fopen failure which leaves it 0 is reported as ENOENT.
    errno = 0;
    const KX_unique_file file(std::fopen(path, "rb"));
    if (!file) {
        if (detail != nullptr) *detail = errno != 0 ? errno : ENOENT;
        return UPDATE_ERR_INTEGRITY;
    }
    const int rc = UpdcomCheckFileIntegrityFD(file.get(), fileKind);
    // *detail receives the internal code, which is UPDATE_OK on success, while the result is only
    // UPDATE_OK or UPDATE_ERR_INTEGRITY.
    if (detail != nullptr) *detail = rc;
    return rc == UPDATE_OK ? UPDATE_OK : UPDATE_ERR_INTEGRITY;
}

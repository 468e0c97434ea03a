/*
 * Computes the current signed length and digests of a file's content, and compares them with a
 * decrypted record. ComputeSignature sets the signed length from the excluded regions and
 * dispatches on the digest set. The full set streams all signed content once through one digest
 * set holding MD5 and SHA-256. The short set hashes, with MD5, the signed bytes among the first
 * 4,096. CompareSignatures checks only the fields of the set it is given, so a record must be
 * compared with the set it was computed with.
 */
#include "signature/signature_digest.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/digest_manager.h"
#include "signature/rsa_block.h"
#include "signature/signature_codes.h"
#include "signature/signed_regions.h"

namespace {

// Content is read in blocks of at most 1 MiB.
constexpr std::size_t kReadBlock = 1 << 20;

// A missing digest, or one whose length differs from the record field, is refused rather than
// copied in part.
bool copy_digest(UpdcomDigestManagerSet* set, int algorithm, uint8_t* out, std::size_t size) {
    const unsigned char* digest = nullptr;
    std::size_t length = 0;
    UpdcomDigestManagerSetFinish(set, algorithm, &digest, &length);
    if (digest == nullptr || length != size) return false;
    std::memcpy(out, digest, size);
    return true;
}

bool compute_full(SignatureRecord* computed, int fd, uint64_t file_size,
                  const SignatureRegionList& regions, uint32_t* code) {
    UpdcomDigestManagerSet* raw_set = nullptr;
    if (UpdcomDigestManagerSetInit(&raw_set) != 0) return KXSIGN_Fail(code, KXSIGN_NO_MEMORY);
    // Owning the set here frees it on every early return below.
    UpdcomDigestManagerSetPtr set(raw_set);
    if (UpdcomDigestManagerSetAdd(set.get(), UPDCOM_DIGEST_MD5) != 0 ||
        UpdcomDigestManagerSetAdd(set.get(), UPDCOM_DIGEST_SHA256) != 0) {
        return KXSIGN_Fail(code, KXSIGN_NO_MEMORY);
    }
    // The buffer is sized to the smaller of the file and one block, plus one byte. For example, a
    // 300-byte file gets a 301-byte buffer.
    std::vector<uint8_t> buffer(static_cast<std::size_t>(std::min<uint64_t>(file_size, kReadBlock)) + 1);
    bool digest_failed = false;
    const bool read = ReadSignedContent(
        fd, file_size, regions, buffer.data(), buffer.size(),
        [&](const uint8_t* data, std::size_t size) {
            digest_failed = UpdcomDigestManagerSetAppend(set.get(), data, size) != 0;
            return !digest_failed;
        },
        code);
    // A failed append is checked before the read result, so it is reported as code 3 and overrides
    // any code the reader stored.
    if (digest_failed) return KXSIGN_Fail(code, KXSIGN_NO_MEMORY);
    if (!read) return false;
    if (!copy_digest(set.get(), UPDCOM_DIGEST_MD5, computed->md5, sizeof computed->md5) ||
        !copy_digest(set.get(), UPDCOM_DIGEST_SHA256, computed->sha256, sizeof computed->sha256)) {
        return KXSIGN_Fail(code, KXSIGN_NO_MEMORY);
    }
    return true;
}

bool compute_short(SignatureRecord* computed, int fd, uint64_t file_size,
                   const SignatureRegionList& regions, uint32_t* code) {
    // At most 4,096 bytes are read. kept counts those left after the excluded regions are removed,
    // and only they are hashed. For example, a 1,000-byte file with no regions hashes 1,000 bytes.
    uint8_t buffer[KXSIGN_SHORT_DIGEST_SPAN];
    uint64_t kept = 0;
    const uint64_t count = std::min(file_size, KXSIGN_SHORT_DIGEST_SPAN);
    if (!GetFileBufferWithoutSignatures(buffer, fd, count, &kept, regions, code)) return false;
    if (!hash_data(buffer, static_cast<std::size_t>(kept), computed->short_md5))
        return KXSIGN_Fail(code, KXSIGN_NO_MEMORY);
    return true;
}

}  // namespace

bool ComputeSignature(SignatureRecord* computed, int fd, uint64_t file_size,
                      const SignatureRegionList& regions, int digest_set, uint32_t* code,
                      void* /*reserved*/) {
    if (code == nullptr) return false;
    if (computed == nullptr) return KXSIGN_Fail(code, KXSIGN_INVALID_ARGUMENT);
    // The length is set before dispatching, so both digest sets compare it.
    computed->length_low = SignedContentLength(regions, file_size);
    computed->length_high = 0;
    switch (digest_set) {
        case KXSIGN_DIGESTS_FULL: return compute_full(computed, fd, file_size, regions, code);
        case KXSIGN_DIGESTS_SHORT: return compute_short(computed, fd, file_size, regions, code);
        default:
            return KXSIGN_Fail(code, KXSIGN_INVALID_ARGUMENT);
    }
}

bool CompareSignatures(const SignatureRecord* computed, const SignatureRecord* decrypted,
                       int digest_set, uint32_t* code) {
    if (code == nullptr) return false;
    if (computed == nullptr || decrypted == nullptr)
        return KXSIGN_Fail(code, KXSIGN_INVALID_ARGUMENT);
    // Every set compares the lengths first, then only the digests belonging to that set.
    bool equal = computed->length_low == decrypted->length_low &&
                 computed->length_high == decrypted->length_high;
    if (digest_set == KXSIGN_DIGESTS_SHORT) {
        equal = equal && std::memcmp(computed->short_md5, decrypted->short_md5,
                                     sizeof computed->short_md5) == 0;
    } else {
        equal = equal &&
                std::memcmp(computed->md5, decrypted->md5, sizeof computed->md5) == 0 &&
                std::memcmp(computed->sha256, decrypted->sha256, sizeof computed->sha256) == 0;
    }
    // On a mismatch KXSIGN_Fail stores code 9, and its false becomes the result.
    return equal || KXSIGN_Fail(code, KXSIGN_MODIFIED);
}

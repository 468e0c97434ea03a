/*
 * Verifies a file against the signature frame appended to it, and for file kinds 1 and 2 falls
 * back to the older trailer. Each public entry point goes through check_with_fallback. That
 * function first runs IsKXSignSigned and, when it fails, may try IsMakeApp2Signed. IsKXSignSigned
 * runs check_frame inside a no-memory guard over one SignatureCheckResources, which holds the open
 * file, the regions left out of the signed content and the parsed frame; CleanUp then releases
 * them. check_frame opens the file, collects the executable's excluded regions, reads the main
 * frame, picks an entry, decrypts its record, adds the signature area to the excluded regions, and
 * recomputes and compares the digests.
 */
#include "signature/signature_check.h"

#include <new>
#include <optional>

#include "base/kx_no_memory.h"
#include "signature/frame_reader.h"
#include "signature/older_trailer.h"
#include "signature/signature_codes.h"
#include "signature/signature_digest.h"
#include "signature/signature_keys.h"
#include "signature/signed_regions.h"

namespace {

// Adds the signature area: it starts leading-padding bytes before the frame and covers area-length
// bytes. False when the frame's numbers put it before the start of the file.
bool add_signature_area(const SignatureMainFrame& frame, uint64_t file_size,
                        SignatureRegionList* regions) {
    // The frame covers frame_length bytes up to the trailer marker, then the marker and the
    // trailing padding, with the leading padding before it. For example, frame_length 338, marker
    // 16, trailing padding 6 and leading padding 0 put the area's start 360 bytes before the end
    // of the file.
    const uint64_t frame_total =
        uint64_t{frame.frame_length} + KXSIGN_MARKER_SIZE + frame.trailing_padding;
    // This is checked before the subtraction on the next line, so that an unsigned underflow
    // cannot yield a huge start offset.
    if (frame_total + frame.leading_padding > file_size) return false;
    const uint64_t start = file_size - (frame_total + frame.leading_padding);
    // With area_length 0 the inclusive end start + 0 - 1 would fall before start, so no region is
    // added.
    if (frame.area_length != 0) {
        InsertSignatureRegion(regions, {start, start + frame.area_length - 1});
    }
    return true;
}

// Leaves what it opens in res for the caller to release. It returns true only with code 3.
bool check_frame(SignatureCheckResources* res, const char* path, uint32_t* code, int file_kind,
                 const uint8_t* key, uint32_t key_size, bool short_check) {
    if (path == nullptr || key == nullptr || key_size == 0)
        return KXSIGN_Fail(code, KXSIGN_INVALID_ARGUMENT);
    if (key_size != KXSIGN_KEY_SIZE) return KXSIGN_Fail(code, KXSIGN_INVALID_ARGUMENT);

    uint32_t size_low = 0;
    uint32_t size_high = 0;
    res->file.reset(OpenFileAndGetSize(path, code, &size_low, &size_high));
    if (!res->file.valid()) return false;
    // For example, high 1 and low 16 give 4,294,967,312 bytes.
    const uint64_t file_size = uint64_t{size_high} << 32 | size_low;
    if (file_size == 0) return KXSIGN_Fail(code, KXSIGN_READ_ERROR);
    const int fd = res->file.get();

    bool has_certificate = false;
    uint64_t certificate_offset = 0;
    // A result of 0 is reported as unreadable executable headers. res->regions is handed in here
    // and later feeds the digest computation.
    if (IsExternalSigned(fd, &has_certificate, &res->regions, &certificate_offset, nullptr) == 0) {
        return KXSIGN_Fail(code, KXSIGN_BAD_EXECUTABLE_HEADER);
    }

    uint32_t area_length = 0;
    uint32_t trailer_length = 0;
    if (!GetMainFrame(&res->frame, &area_length, &trailer_length, fd, file_size, code, nullptr)) {
        return false;
    }
    const SignatureEntry* entry = nullptr;
    if (!ChooseSignature(&res->frame.entries, &entry, file_kind, code)) return false;

    // A 'D' entry is always verified with the built-in second key, whatever key the caller passed.
    // Any id other than 'P' or 'D' is a malformed frame.
    bool second_key = false;
    if (entry->key_id == KXSIGN_KEY_SECOND) {
        key = ST_pub;
        key_size = KXSIGN_KEY_SIZE;
        second_key = true;
    } else if (entry->key_id != KXSIGN_KEY_RELEASE) {
        return KXSIGN_Fail(code, KXSIGN_MALFORMED_FRAME);
    }

    SignatureRecord signed_record;
    if (!DecryptSignature(&signed_record, fd, res->frame, *entry, key, key_size, code, nullptr)) {
        return false;
    }
    // The signature area must be excluded before the digests are computed, because the signed
    // record cannot cover the frame that holds it.
    if (!add_signature_area(res->frame, file_size, &res->regions))
        return KXSIGN_Fail(code, KXSIGN_MALFORMED_FRAME);
    if (has_certificate && IsPeImage(fd) &&
        SignedContentFollows(res->regions, file_size, certificate_offset)) {
        return KXSIGN_Fail(code, KXSIGN_MODIFIED);
    }

    // The short set compares the length and the short digest only.
    const int digest_set = short_check ? KXSIGN_DIGESTS_SHORT : KXSIGN_DIGESTS_FULL;
    SignatureRecord current;
    if (!ComputeSignature(&current, fd, file_size, res->regions, digest_set, code, nullptr) ||
        !CompareSignatures(&current, &signed_record, digest_set, code)) {
        return false;
    }
    // A 'D' signature whose digests all agree still fails, with code 11. A mismatch has already
    // returned with code 9 before this point.
    if (second_key) return KXSIGN_Fail(code, KXSIGN_SECOND_KEY);
    *code = KXSIGN_ACCEPTED_BY_FRAME;
    return true;
}

// IsKXSignSigned returns false on a null code, so a local code is substituted here to let callers
// of the four public checks pass null.
bool check_with_fallback(const char* path, uint32_t* code, int file_kind, const uint8_t* key,
                         uint32_t key_size, void* reserved, bool short_check) {
    uint32_t ignored = 0;
    if (code == nullptr) code = &ignored;
    if (IsKXSignSigned(path, code, file_kind, key, key_size, short_check, reserved)) return true;
    // On success the trailer fallback overwrites whatever code the frame check stored, setting it
    // to 2.
    if ((file_kind == 1 || file_kind == 2) && path != nullptr &&
        IsMakeApp2Signed(path, reserved, short_check) == ST_OK) {
        *code = KXSIGN_ACCEPTED_BY_TRAILER;
        return true;
    }
    return false;
}

}  // namespace

bool IsKXSignSigned(const char* path, uint32_t* code, int file_kind, const uint8_t* key,
                    uint32_t key_size, bool short_check, void* /*reserved*/) {
    if (code == nullptr) return false;
    SignatureCheckResources resources;
    // An empty result from the guard is reported as code 3 together with a false result.
    const std::optional<bool> checked =
        KX_guard_no_memory(std::nullopt, [&]() -> std::optional<bool> {
            return check_frame(&resources, path, code, file_kind, key, key_size, short_check);
        });
    if (!checked.has_value()) *code = KXSIGN_NO_MEMORY;
    const bool verified = checked.value_or(false);
    // Runs on every path, including the out-of-memory path, so the file is always closed before
    // returning.
    CleanUp(&resources);
    return verified;
}

bool KXSIGN_IsNotModifiedMorvaneFile_CustompublicKeyA(const char* path, uint32_t* code,
                                                      int file_kind, const uint8_t* key,
                                                      uint32_t key_size, void* reserved) {
    return check_with_fallback(path, code, file_kind, key, key_size, reserved, false);
}

bool KXSIGN_IsNotModifiedMorvaneFileA(const char* path, uint32_t* code, int file_kind,
                                      void* reserved) {
    return check_with_fallback(path, code, file_kind, KXSIGN_ReleaseKey, KXSIGN_KEY_SIZE, reserved,
                               false);
}

bool KXSIGN_IsMorvaneFile_CustompublicKeyA(const char* path, uint32_t* code, int file_kind,
                                           const uint8_t* key, uint32_t key_size, void* reserved) {
    return check_with_fallback(path, code, file_kind, key, key_size, reserved, true);
}

bool KXSIGN_IsMorvaneFileA(const char* path, uint32_t* code, int file_kind, void* reserved) {
    return check_with_fallback(path, code, file_kind, KXSIGN_ReleaseKey, KXSIGN_KEY_SIZE, reserved,
                               true);
}

void CleanUp(SignatureCheckResources* resources) {
    if (resources == nullptr) return;
    resources->file.reset();
    // Swapping with an empty list releases the storage, which clear() would keep.
    SignatureRegionList().swap(resources->regions);
    resources->frame = SignatureMainFrame{};
}

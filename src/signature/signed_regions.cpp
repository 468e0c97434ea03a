/*
 * Works out which byte ranges of a file stay out of its signed content, and reads the rest.
 * IsFileAuthenticodeSigned reads the DOS and PE headers and records the checksum field, the
 * certificate directory entry and the certificate table as inclusive ranges; callers may add
 * ranges of their own. NormaliseSignatureRegions clips and merges any such list. The readers walk
 * the merged list, so a byte declared twice is skipped once; SignedContentLength alone works on
 * the list as declared.
 */
#include "signature/signed_regions.h"

#include <algorithm>
#include <cstring>

#include "signature/file_access.h"
#include "signature/frame_layout.h"
#include "signature/signature_codes.h"

namespace {

// These offsets follow the PE format: e_lfanew at 60 in the DOS header, the optional-header magic
// 24 bytes after the PE signature, the checksum at pe + 88, and the certificate directory entry at
// pe + 152 for PE32 or pe + 168 for PE32+, whose data directories start 16 bytes later.
constexpr std::size_t kDosHeaderSize = 64;
constexpr uint64_t kLfanewOffset = 60;
constexpr uint64_t kOptionalMagicOffset = 24;
constexpr uint64_t kChecksumOffset = 88;
constexpr uint64_t kCertificateEntry32 = 152;
constexpr uint64_t kCertificateEntry64 = 168;
constexpr uint16_t kOptionalMagic32 = 0x10B;

uint16_t load_le16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | in[1] << 8); }

}  // namespace

int IsFileAuthenticodeSigned(int fd, SignatureRegionList* regions, uint64_t* certificate_offset) {
    if (regions == nullptr || certificate_offset == nullptr) return 0;
    uint8_t dos_header[kDosHeaderSize] = {};
    const long long got = ReadAt(fd, 0, dos_header, sizeof dos_header);
    if (got < 0) return 0;
    // A file not starting with "MZ", or shorter than two bytes, counts as unsigned (1) rather than
    // as an error; only an "MZ" file shorter than 64 bytes gives 0.
    if (got < 2 || dos_header[0] != 'M' || dos_header[1] != 'Z') return 1;
    if (got < static_cast<long long>(kDosHeaderSize)) return 0;

    const uint64_t pe = LoadLe32(dos_header + kLfanewOffset);
    uint8_t magic[2];
    if (!ReadExactlyAt(fd, pe + kOptionalMagicOffset, magic, sizeof magic)) return 0;
    const uint64_t entry_offset =
        pe + (load_le16(magic) == kOptionalMagic32 ? kCertificateEntry32 : kCertificateEntry64);
    uint8_t entry[8];
    if (!ReadExactlyAt(fd, entry_offset, entry, sizeof entry)) return 0;

    // The checksum and entry ranges are added before the table offset is looked at, so they are
    // left out even when the call returns 1. Ranges are inclusive: the 4-byte checksum at pe + 88
    // covers pe + 88 to pe + 91.
    InsertSignatureRegion(regions, {pe + kChecksumOffset, pe + kChecksumOffset + 3});
    InsertSignatureRegion(regions, {entry_offset, entry_offset + sizeof entry - 1});
    const uint64_t table_offset = LoadLe32(entry);
    const uint64_t table_size = LoadLe32(entry + 4);
    if (table_offset == 0) return 1;
    // A table of size 0 adds no range, but its nonzero offset still makes the result 2.
    if (table_size != 0) {
        InsertSignatureRegion(regions, {table_offset, table_offset + table_size - 1});
    }
    *certificate_offset = table_offset;
    return 2;
}

int IsExternalSigned(int fd, bool* has_certificate, SignatureRegionList* regions,
                     uint64_t* certificate_offset, void* /*reserved*/) {
    const int result = IsFileAuthenticodeSigned(fd, regions, certificate_offset);
    if (result == 2 && has_certificate != nullptr) *has_certificate = true;
    return result;
}

void InsertSignatureRegion(SignatureRegionList* regions, SignatureRegion region) {
    const auto at = std::upper_bound(
        regions->begin(), regions->end(), region,
        [](const SignatureRegion& a, const SignatureRegion& b) { return a.start < b.start; });
    regions->insert(at, region);
}

SignatureRegionList NormaliseSignatureRegions(const SignatureRegionList& regions,
                                              uint64_t file_size) {
    SignatureRegionList sorted;
    for (const SignatureRegion& region : regions) {
        // With file_size 150, the regions {10,19}, {20,25} and {100,200} become {10,25} and
        // {100,149}: the end past the file is cut to 149, and the first two merge because they
        // touch.
        if (region.end < region.start || region.start >= file_size) continue;
        sorted.push_back({region.start, std::min(region.end, file_size - 1)});
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const SignatureRegion& a, const SignatureRegion& b) { return a.start < b.start; });
    SignatureRegionList merged;
    for (const SignatureRegion& region : sorted) {
        if (!merged.empty() && region.start <= merged.back().end + 1) {
            merged.back().end = std::max(merged.back().end, region.end);
        } else {
            merged.push_back(region);
        }
    }
    return merged;
}

bool SignedContentFollows(const SignatureRegionList& regions, uint64_t file_size, uint64_t offset) {
    uint64_t next = offset;  // first byte not yet known to be left out
    for (const SignatureRegion& region : NormaliseSignatureRegions(regions, file_size)) {
        // With {10,25} and {26,49} in a 50-byte file and offset 12, next goes to 26 and then 50,
        // so nothing follows. With offset 5 the loop stops at once, because 10 > 5.
        if (region.end < next) continue;
        if (region.start > next) break;
        next = region.end + 1;
    }
    return next < file_size;
}

uint32_t SignedContentLength(const SignatureRegionList& regions, uint64_t file_size) {
    uint64_t length = file_size;
    // Each region counts in full, with no clipping or merging: a 1000-byte file with {88,91} and
    // {152,159} gives 988. The cast keeps the low 32 bits.
    for (const SignatureRegion& region : regions) length -= region.end - region.start + 1;
    return static_cast<uint32_t>(length);
}

bool IsPeImage(int fd) {
    uint8_t dos_header[kDosHeaderSize] = {};
    if (!ReadExactlyAt(fd, 0, dos_header, sizeof dos_header)) return false;
    if (dos_header[0] != 'M' || dos_header[1] != 'Z') return false;
    uint8_t signature[4] = {};
    if (!ReadExactlyAt(fd, LoadLe32(dos_header + kLfanewOffset), signature, sizeof signature)) {
        return false;
    }
    return std::memcmp(signature, "PE\0\0", sizeof signature) == 0;
}

bool GetFileBufferWithoutSignatures(uint8_t* buffer, int fd, uint64_t count, uint64_t* bytes_read,
                                    const SignatureRegionList& regions, uint32_t* code) {
    uint64_t kept = 0;
    uint64_t offset = 0;
    // Copies the bytes from offset up to end directly after those already kept. It does nothing
    // when end is not past offset.
    auto read_up_to = [&](uint64_t end) {
        if (end <= offset) return true;
        const auto size = static_cast<std::size_t>(end - offset);
        if (!ReadExactlyAt(fd, offset, buffer + kept, size)) return false;
        kept += size;
        return true;
    };
    for (const SignatureRegion& region : NormaliseSignatureRegions(regions, count)) {
        if (!read_up_to(region.start)) {
            *code = KXSIGN_READ_ERROR;
            return false;
        }
        offset = region.end + 1;
    }
    if (!read_up_to(count)) {
        *code = KXSIGN_READ_ERROR;
        return false;
    }
    *bytes_read = kept;
    return true;
}

bool ReadSignedContent(int fd, uint64_t file_size, const SignatureRegionList& regions,
                       uint8_t* buffer, std::size_t buffer_size,
                       const SignedContentConsumer& consume, uint32_t* code) {
    uint64_t offset = 0;
    auto pass_up_to = [&](uint64_t end) {
        while (offset < end) {
            // Each piece is at most buffer_size bytes, so a 40000-byte stretch read through a
            // 16384-byte buffer goes out as 16384, 16384 and 7232. When consume returns false, the
            // call stops and leaves *code unchanged.
            const auto size = static_cast<std::size_t>(std::min<uint64_t>(end - offset, buffer_size));
            if (!ReadExactlyAt(fd, offset, buffer, size)) {
                *code = KXSIGN_READ_ERROR;
                return false;
            }
            if (!consume(buffer, size)) return false;
            offset += size;
        }
        return true;
    };
    for (const SignatureRegion& region : NormaliseSignatureRegions(regions, file_size)) {
        if (!pass_up_to(region.start)) return false;
        offset = region.end + 1;
    }
    return pass_up_to(file_size);
}

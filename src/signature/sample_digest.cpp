/*
 * Computes the MD5 digests that the older trailer stores: the full-file digest and a short digest
 * of a fixed-size sample. ST_ComputeShortMD5 looks at the start of the file and picks the PE, MZ
 * or plain sampler. Each sampler fills a zeroed sample buffer and hashes it through digest_sample.
 * ST_ComputeMD5 hashes from the descriptor's current position up to the trailer in chunks.
 */
#include "signature/sample_digest.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "base/kx_no_memory.h"
#include "common/digest_md5.h"
#include "signature/file_access.h"
#include "signature/frame_layout.h"
#include "signature/rsa_block.h"

namespace {

using Sample = std::array<uint8_t, ST_SAMPLE_SIZE>;

constexpr uint32_t kSectionHoldsCode = 0x20;
constexpr uint32_t kSectionHoldsInitialisedData = 0x40;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kMaxSampledSections = 3;
// The section count read from the header is capped at this many headers.
constexpr unsigned kMaxSectionHeaders = 96;  // the PE format's own limit

uint16_t load_le16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | in[1] << 8); }

// Reads up to `count` bytes at `offset` into `out`; bytes past the end of the file stay zero.
bool read_zero_filled(int fd, uint64_t offset, uint8_t* out, std::size_t count) {
    // The sample buffers are zero-initialised before reading, so a short read leaves the bytes
    // past the end of the file at zero.
    return ReadAt(fd, offset, out, count) >= 0;
}

int digest_sample(const Sample& sample, uint8_t* output, int output_size) {
    if (output == nullptr || output_size <= 0) return 8;
    uint8_t digest[16];
    if (!hash_data(sample.data(), sample.size(), digest)) return 4;
    // At most 16 digest bytes are copied, and fewer when output_size is smaller.
    std::copy_n(digest, std::min<std::size_t>(static_cast<std::size_t>(output_size), 16), output);
    return 0;
}

}  // namespace

int ST_ComputeMD5(int fd, uint64_t trailer_size, uint8_t* output, std::size_t output_size) {
    if (output == nullptr || output_size > 16) return 8;
    const uint64_t size = filelength(fd);
    // The trailer must be shorter than the file, so at least one byte is hashed.
    if (size == 0 || trailer_size >= size) return 8;
    // Hashing starts at the current position, so the caller must seek first; check_trailer rewinds
    // to 0.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0) return 1;
    const uint64_t start = static_cast<uint64_t>(position);
    if (start > size - trailer_size) return 1;
    uint64_t remaining = size - trailer_size - start;

    return KX_guard_no_memory(4, [&] {
        std::vector<uint8_t> buffer(1 << 16);
        md5_state_t state;
        if (!md5_init(&state)) return 4;
        uint64_t offset = start;
        while (remaining > 0) {
            // For example, with 100,000 bytes left the first piece is 65,536 and the second
            // 34,464.
            const auto piece = static_cast<std::size_t>(std::min<uint64_t>(remaining, buffer.size()));
            if (!ReadExactlyAt(fd, offset, buffer.data(), piece)) return 1;
            if (!md5_append(&state, buffer.data(), piece)) return 4;
            offset += piece;
            remaining -= piece;
        }
        uint8_t digest[16];
        if (!md5_finish(&state, digest)) return 4;
        std::copy_n(digest, output_size, output);
        return 0;
    });
}

int ST_CreateComFileSignature(int fd, uint8_t* output, int output_size) {
    if (output == nullptr || output_size <= 0) return 8;
    Sample sample{};
    if (!read_zero_filled(fd, 0, sample.data(), sample.size())) return 1;
    return digest_sample(sample, output, output_size);
}

int ST_CreateMzFileSignature(int fd, const uint8_t* dos_header, uint8_t* output, int output_size) {
    if (dos_header == nullptr || output == nullptr || output_size <= 0) return 8;
    // The header words at 8 and 22 are summed as 16-byte units. For example, 4 + 0 gives offset
    // 64.
    const uint32_t paragraphs = load_le16(dos_header + 8) + uint32_t{load_le16(dos_header + 22)};
    // The offset is kept within 20 bits.
    const uint64_t offset = (uint64_t{paragraphs} * 16) & 0xFFFFF;
    Sample sample{};
    if (!read_zero_filled(fd, offset, sample.data(), sample.size())) return 1;
    return digest_sample(sample, output, output_size);
}

int ST_CreatePeFileSignature(int fd, const uint8_t* dos_header, const uint8_t* pe_header,
                             uint8_t* output, int output_size) {
    if (dos_header == nullptr || pe_header == nullptr || output == nullptr || output_size <= 0) {
        return 8;
    }
    // The 32-bit word at 60 of the DOS header gives where the new header starts.
    const uint64_t pe_offset = LoadLe32(dos_header + 60);
    const unsigned section_count = std::min<unsigned>(load_le16(pe_header + 6), kMaxSectionHeaders);
    // The section table follows 24 bytes of fixed header plus the optional-header size held in the
    // 16-bit word at 20.
    const uint64_t table = pe_offset + 24 + load_le16(pe_header + 20);

    struct Piece {
        uint64_t offset;
        uint32_t size;
    };
    std::vector<Piece> pieces;
    for (unsigned i = 0; i < section_count && pieces.size() < kMaxSampledSections; ++i) {
        uint8_t section[kSectionHeaderSize];
        if (!ReadExactlyAt(fd, table + i * kSectionHeaderSize, section, sizeof section)) break;
        const uint32_t flags = LoadLe32(section + 36);
        // Only sections flagged as code or initialised data are sampled, and at most three of
        // them.
        if ((flags & (kSectionHoldsCode | kSectionHoldsInitialisedData)) == 0) continue;
        // The offset field is at 20 of the section header and the size field at 16.
        pieces.push_back({LoadLe32(section + 20), LoadLe32(section + 16)});
    }
    // With no sampled section, the start of the file is sampled as for a plain file.
    if (pieces.empty()) return ST_CreateComFileSignature(fd, output, output_size);

    Sample sample{};
    std::size_t filled = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // An even split; the first pieces take the remainder.
        std::size_t share = ST_SAMPLE_SIZE / pieces.size() + (i < ST_SAMPLE_SIZE % pieces.size() ? 1 : 0);
        // A section smaller than its share contributes only its own bytes, and the rest of its
        // slot stays zero.
        const std::size_t taken = std::min<std::size_t>(share, pieces[i].size);
        if (!read_zero_filled(fd, pieces[i].offset, sample.data() + filled, taken)) return 1;
        // The cursor advances by the full share, not by what was read, so each piece keeps a fixed
        // slot in the sample.
        filled += share;
    }
    return digest_sample(sample, output, output_size);
}

int ST_ComputeShortMD5(int fd, uint8_t* output, std::size_t output_size, void* /*reserved*/) {
    if (output == nullptr || output_size > 16) return 8;
    if (filelength(fd) == 0) return 8;
    // The cast cannot overflow, because output_size is at most 16 here.
    const int size = static_cast<int>(output_size);
    uint8_t dos_header[ST_DOS_HEADER_SIZE] = {};
    if (!read_zero_filled(fd, 0, dos_header, sizeof dos_header)) return 1;
    // Either byte order of the two letters counts as an executable header.
    const bool executable = (dos_header[0] == 'M' && dos_header[1] == 'Z') ||
                            (dos_header[0] == 'Z' && dos_header[1] == 'M');
    if (!executable) return ST_CreateComFileSignature(fd, output, size);

    const uint16_t header_paragraphs = load_le16(dos_header + 8);
    const uint16_t relocation_offset = load_le16(dos_header + 24);
    const uint16_t relocation_count = load_le16(dos_header + 6);
    // A new header is looked for only when the header is longer than three units and the
    // relocation table leaves the word at 60 clear.
    const bool may_have_new_header =
        header_paragraphs > 3 &&
        (relocation_offset >= 64 || uint32_t{relocation_offset} + 4u * relocation_count <= 60);
    if (may_have_new_header) {
        uint8_t pe_header[ST_PE_HEADER_SIZE];
        // The PE path is taken only when the signature letters match, the word at 4 is in
        // 0x14C..0x14E and the word at 24 is 0x10B. Otherwise the MZ sampler is used.
        if (ReadExactlyAt(fd, LoadLe32(dos_header + 60), pe_header, sizeof pe_header) &&
            pe_header[0] == 'P' && pe_header[1] == 'E' && load_le16(pe_header + 4) >= 0x14C &&
            load_le16(pe_header + 4) <= 0x14E && load_le16(pe_header + 24) == 0x10B) {
            return ST_CreatePeFileSignature(fd, dos_header, pe_header, output, size);
        }
    }
    return ST_CreateMzFileSignature(fd, dos_header, output, size);
}

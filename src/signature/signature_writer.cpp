/*
 * Appends either a signature frame or the older trailer to a file in place. AppendSignatureFrame
 * validates the request, opens the file read-write, and inside a no-memory guard builds the whole
 * frame in memory before writing it after the existing content. build_frame first plans the sizes,
 * so the final file size is known. It then computes the signed record of the file as it will be
 * after appending, with the future signature area excluded, and signs that record once per entry.
 * AppendOlderTrailer takes the same open, build and append path with build_trailer. A failed write
 * cuts the file back to its original size.
 */
#include "signature/signature_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "base/kx_no_memory.h"
#include "signature/file_access.h"
#include "signature/frame_layout.h"
#include "signature/keystream.h"
#include "signature/older_trailer.h"
#include "signature/rsa_block.h"
#include "signature/sample_digest.h"
#include "signature/signature_digest.h"
#include "signature/signature_keys.h"
#include "signature/signed_regions.h"

namespace {

using Block = std::array<uint8_t, KXSIGN_KEY_SIZE>;

// Stores the text only when the caller passed an error string, and always returns false, so that
// failures end with return fail(...).
bool fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

// Both the modulus and the private exponent must be exactly 256 bytes. A null key is unusable.
bool usable_key(const SigningKey* key) {
    return key != nullptr && key->modulus.size() == KXSIGN_KEY_SIZE &&
           key->private_exponent.size() == KXSIGN_KEY_SIZE;
}

// Writes `bytes` at the end of the file's `content_size` bytes; on failure cuts the file back.
bool append_bytes(int fd, uint64_t content_size, const std::vector<uint8_t>& bytes,
                  std::string* error) {
    // Writes at absolute offsets and loops over partial writes; EINTR retries the same range.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(content_size + done));
        if (written < 0 && errno == EINTR) continue;
        // A zero-byte write also counts as failure. errno is captured before ftruncate can change
        // it, and the truncation's own result is ignored because the write error is what gets
        // reported.
        if (written <= 0) {
            const std::string reason = std::strerror(errno);
            [[maybe_unused]] const int ignored = ::ftruncate(fd, static_cast<off_t>(content_size));
            return fail(error, "cannot write the signature: " + reason);
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool open_for_signing(const char* path, KX_unique_fd* file, uint64_t* content_size, std::string* error) {
    if (path == nullptr) return fail(error, "no file named");
    file->reset(::open(path, O_RDWR | O_CLOEXEC));
    if (!file->valid()) return fail(error, std::string("cannot open the file: ") + std::strerror(errno));
    *content_size = filelength(file->get());
    return true;
}

// Sizes of one frame's parts in the requested form.
struct FrameLayout {
    std::size_t header = 0;       // header and entry table
    std::size_t block = 0;        // one entry's data
    std::size_t reserved = 0;     // the reserved words before the trailer fields
    std::size_t trailer = 0;      // trailer fields
    uint32_t frame_length = 0;    // offset of the trailer marker
    uint32_t trailing_padding = 0;
    uint32_t area_length = 0;
};

// Example for the binary form with one entry: header 39 + 20 = 59, block 256, reserved 12 and
// trailer 11 give frame_length 338. With 1,000 content bytes and no leading padding, unpadded is
// 1,354, the trailing padding is 6, and area_length is 360. The text form with one entry gives 101
// + 512 + 24 + 21 = 658.
FrameLayout plan_frame(const FrameRequest& request, uint64_t content_size) {
    const bool text = request.form == KXSIGN_FORM_TEXT;
    const std::size_t n = request.entries.size();
    FrameLayout layout;
    layout.header = text ? KXSIGN_TEXT_HEADER_SIZE + KXSIGN_TEXT_ENTRY_SIZE * n
                         : KXSIGN_BINARY_HEADER_SIZE + KXSIGN_BINARY_ENTRY_SIZE * n;
    // The text form writes two hexadecimal characters per byte.
    layout.block = text ? 2 * KXSIGN_RSA_DATA_SIZE : KXSIGN_RSA_DATA_SIZE;
    layout.reserved = text ? KXSIGN_TEXT_RESERVED_SIZE : KXSIGN_BINARY_RESERVED_SIZE;
    layout.trailer = text ? KXSIGN_TEXT_TRAILER_SIZE : KXSIGN_BINARY_TRAILER_SIZE;
    layout.frame_length =
        static_cast<uint32_t>(layout.header + layout.block * n + layout.reserved + layout.trailer);
    const uint64_t unpadded =
        content_size + request.leading_padding + layout.frame_length + KXSIGN_MARKER_SIZE;
    // Without a requested value, the padding rounds the final file size up to a multiple of 16.
    // The outer % 16 turns 16 into 0 when the size is already aligned.
    layout.trailing_padding = request.trailing_padding.has_value()
                                  ? *request.trailing_padding
                                  : static_cast<uint32_t>((16 - unpadded % 16) % 16);
    layout.area_length = request.leading_padding + layout.frame_length +
                         static_cast<uint32_t>(KXSIGN_MARKER_SIZE) + layout.trailing_padding;
    return layout;
}

// Runs before the file is opened, so a rejected request leaves the file untouched.
bool check_request(const FrameRequest& request, std::string* error) {
    if (request.form != KXSIGN_FORM_BINARY && request.form != KXSIGN_FORM_TEXT) {
        return fail(error, "the form must be 'B' or 'T'");
    }
    if (request.leading_padding > KXSIGN_MAX_PADDING ||
        request.trailing_padding.value_or(0) > KXSIGN_MAX_PADDING) {
        return fail(error, "padding must be at most 32 bytes");
    }
    if (request.entries.empty() || request.entries.size() > KXSIGN_MAX_ENTRIES) {
        return fail(error, "a frame holds 1 to 255 entries");
    }
    for (const FrameEntryRequest& entry : request.entries) {
        if (entry.key_id != KXSIGN_KEY_RELEASE && entry.key_id != KXSIGN_KEY_SECOND) {
            return fail(error, "the key id must be 'P' or 'D'");
        }
        if (!usable_key(entry.key)) return fail(error, "an entry has no usable key");
    }
    return true;
}

// The signed record of the file as it will be once the signature area is appended.
bool record_payload(int fd, uint64_t content_size, uint64_t final_size,
                    std::array<uint8_t, KXSIGN_RECORD_SIZE>* payload, std::string* error) {
    SignatureRegionList regions;
    uint64_t certificate_offset = 0;
    // 0 means the headers could not be read. Only 2 leads to the certificate-table check below.
    const int executable = IsFileAuthenticodeSigned(fd, &regions, &certificate_offset);
    if (executable == 0) return fail(error, "cannot read the executable headers");
    // The future signature area is excluded, from the current end to the last byte of the final
    // file. This matches the start the checker derives from the frame numbers: with 1,000 content
    // bytes and area 360, the region is [1000, 1359].
    InsertSignatureRegion(&regions, {content_size, final_size - 1});
    if (executable == 2 && IsPeImage(fd) &&
        SignedContentFollows(regions, final_size, certificate_offset)) {
        return fail(error, "the certificate table must end the executable");
    }
    SignatureRecord full;
    SignatureRecord brief;
    uint32_t code = 0;
    // Both sets are computed over final_size while the file still holds content_size bytes. Every
    // byte beyond the current end lies in the region excluded above.
    if (!ComputeSignature(&full, fd, final_size, regions, KXSIGN_DIGESTS_FULL, &code, nullptr) ||
        !ComputeSignature(&brief, fd, final_size, regions, KXSIGN_DIGESTS_SHORT, &code, nullptr)) {
        return fail(error, "cannot read the file's content");
    }
    // Zero-filling leaves the unwritten bytes of every signed block zero.
    payload->fill(0);
    uint8_t* p = payload->data();
    std::memcpy(p, KXSIGN_RECORD_MARKER.data(), KXSIGN_RECORD_MARKER.size());
    StoreLe32(p + KXSIGN_RECORD_LENGTH_OFFSET, full.length_low);
    StoreLe32(p + KXSIGN_RECORD_LENGTH_OFFSET + 4, full.length_high);
    std::memcpy(p + KXSIGN_RECORD_SHORT_MD5_OFFSET, brief.short_md5, sizeof brief.short_md5);
    std::memcpy(p + KXSIGN_RECORD_MD5_OFFSET, full.md5, sizeof full.md5);
    std::memcpy(p + KXSIGN_RECORD_SHA256_OFFSET, full.sha256, sizeof full.sha256);
    return true;
}

bool sign_block(const uint8_t* payload, uint32_t size, const SigningKey& key, Block* block,
                std::string* error) {
    if (rsa_sign(payload, size, block->data(), key.modulus.data(), key.private_exponent.data(),
                 KXSIGN_KEY_BITS, nullptr) != 0) {
        return fail(error, "cannot make the RSA block");
    }
    return true;
}

// In the text form each 256-byte block becomes 512 characters.
void append_block(std::vector<uint8_t>* out, const Block& block, bool text) {
    if (!text) {
        out->insert(out->end(), block.begin(), block.end());
        return;
    }
    std::array<char, 2 * KXSIGN_KEY_SIZE> digits;
    ConvertSignaturesToTextMode(block.data(), block.size(), digits.data());
    out->insert(out->end(), digits.begin(), digits.end());
}

bool build_frame(int fd, const FrameRequest& request, uint64_t content_size,
                 std::vector<uint8_t>* out, std::string* error) {
    const bool text = request.form == KXSIGN_FORM_TEXT;
    const FrameLayout layout = plan_frame(request, content_size);
    std::array<uint8_t, KXSIGN_RECORD_SIZE> payload;
    // The final size comes from the plan, before any byte is written.
    if (!record_payload(fd, content_size, content_size + layout.area_length, &payload, error)) {
        return false;
    }

    SignatureMainFrame frame;
    frame.leading_padding = request.leading_padding;
    frame.area_length = layout.area_length;
    // Entry i's data starts at header + block * i from the frame start. For example, two binary
    // entries give a header of 79, with data at 79 and 335.
    for (std::size_t i = 0; i < request.entries.size(); ++i) {
        frame.entries.push_back({KXSIGN_ENTRY_RSA,
                                 static_cast<uint32_t>(layout.header + layout.block * i),
                                 KXSIGN_RSA_DATA_SIZE, request.entries[i].key_id});
    }
    // The header is always encoded in binary and converted to text for the 'T' form.
    std::vector<uint8_t> header = EncodeFrameHeader(frame);
    uint8_t trailer[KXSIGN_BINARY_TRAILER_SIZE];
    EncodeFrameTrailer(layout.frame_length, layout.trailing_padding, request.form, trailer);

    out->assign(request.leading_padding, 0);
    if (text) {
        std::string header_text;
        ConvertMainFrameToTextMode(header.data(), header.size(), &header_text);
        out->insert(out->end(), header_text.begin(), header_text.end());
    } else {
        out->insert(out->end(), header.begin(), header.end());
    }
    // Every entry signs the same payload, each with its own key.
    for (const FrameEntryRequest& entry : request.entries) {
        Block block;
        if (!sign_block(payload.data(), static_cast<uint32_t>(payload.size()), *entry.key, &block,
                        error)) {
            return false;
        }
        append_block(out, block, text);
    }
    // The reserved words are zero bytes in the binary form and '0' characters in the text form.
    out->insert(out->end(), layout.reserved, text ? '0' : 0);
    if (text) {
        char trailer_text[KXSIGN_TEXT_TRAILER_SIZE];
        ConvertFrameTrailerToTextMode(trailer, trailer_text);
        out->insert(out->end(), trailer_text, trailer_text + sizeof trailer_text);
    } else {
        out->insert(out->end(), trailer, trailer + sizeof trailer);
    }
    // The marker lands at offset frame_length from the frame start, because the planned sizes add
    // up to it.
    out->insert(out->end(), KXSIGN_TRAILER_MARKER.begin(), KXSIGN_TRAILER_MARKER.end());
    out->insert(out->end(), layout.trailing_padding, 0);
    return true;
}

bool build_trailer(int fd, char form, const SigningKey& key, uint64_t content_size,
                   std::vector<uint8_t>* out, std::string* error) {
    const bool text = form == 'T';
    // The final size must fit in 32 bits because the payload stores it in four bytes.
    const uint64_t final_size =
        content_size + (text ? ST_TRAILER_TEXT_SIZE : ST_TRAILER_BINARY_SIZE);
    if (final_size > UINT32_MAX) return fail(error, "the file is too large for this trailer");

    // ST_ComputeMD5 reads from the descriptor's current position, so the descriptor is rewound
    // after the sample digest. A trailer_size of 0 hashes all current content.
    std::array<uint8_t, ST_PAYLOAD_SIZE> payload{};
    // Any non-zero first byte keeps the block a full-length number; the reader ignores these four.
    std::memcpy(payload.data(), "KXST", 4);
    // The sample digest is taken from the content; a sample that would reach into the trailer
    // itself cannot be signed, and such a file passes only the full check.
    if (ST_ComputeShortMD5(fd, payload.data() + ST_PLAIN_SAMPLE_DIGEST_OFFSET, 16, nullptr) != 0 ||
        ::lseek(fd, 0, SEEK_SET) != 0 ||
        ST_ComputeMD5(fd, 0, payload.data() + ST_PLAIN_MD5_OFFSET, 16) != 0) {
        return fail(error, "cannot compute the file's digests");
    }
    // The stored size is the file's size after the trailer is appended, and these four bytes are
    // passed through ST_Crypt starting from the fixed seed.
    StoreLe32(payload.data() + ST_PLAIN_FILE_SIZE_OFFSET, static_cast<uint32_t>(final_size));
    uint32_t state = ST_CRYPT_SEED;
    ST_Crypt(payload.data() + ST_PLAIN_FILE_SIZE_OFFSET, 4, &state);

    Block block;
    if (!sign_block(payload.data(), static_cast<uint32_t>(payload.size()), key, &block, error)) {
        return false;
    }
    // The trailer is one signed block, 256 bytes or 512 characters, followed by the form character
    // as the file's last byte.
    out->clear();
    append_block(out, block, text);
    out->push_back(static_cast<uint8_t>(form));
    return true;
}

}  // namespace

bool AppendSignatureFrame(const char* path, const FrameRequest& request, std::string* error) {
    if (!check_request(request, error)) return false;
    KX_unique_fd file;
    uint64_t content_size = 0;
    if (!open_for_signing(path, &file, &content_size, error)) return false;
    const std::optional<bool> appended =
        KX_guard_no_memory(std::nullopt, [&]() -> std::optional<bool> {
            std::vector<uint8_t> frame;
            return build_frame(file.get(), request, content_size, &frame, error) &&
                   append_bytes(file.get(), content_size, frame, error);
        });
    // An empty guard result is reported as out of memory. Otherwise the build-and-append result
    // stands, with any message those steps stored.
    return appended.has_value() ? *appended : fail(error, "out of memory");
}

bool AppendOlderTrailer(const char* path, char form, const SigningKey& key, std::string* error) {
    if (form != 'B' && form != 'T') return fail(error, "the form must be 'B' or 'T'");
    if (!usable_key(&key)) return fail(error, "no usable key");
    KX_unique_fd file;
    uint64_t content_size = 0;
    if (!open_for_signing(path, &file, &content_size, error)) return false;
    // Refused here because ST_ComputeMD5 fails with 8 on an empty file.
    if (content_size == 0) return fail(error, "an empty file cannot carry this trailer");
    const std::optional<bool> appended =
        KX_guard_no_memory(std::nullopt, [&]() -> std::optional<bool> {
            std::vector<uint8_t> trailer;
            return build_trailer(file.get(), form, key, content_size, &trailer, error) &&
                   append_bytes(file.get(), content_size, trailer, error);
        });
    return appended.has_value() ? *appended : fail(error, "out of memory");
}

/*
 * Verifies and removes the older trailer signature found at the very end of a file. run_check
 * opens the file, and check_trailer reads the 'B' or 'T' trailer through read_trailer_block and
 * opens it with ST_pub. It then compares the unscrambled size field with the file size and a
 * freshly computed digest with the one stored in the block. The full check hashes the file without
 * its trailer, while the short check digests a sample. RemoveMakeApp2Signature runs the full check
 * on the same read-write descriptor before truncating.
 */
#include "signature/older_trailer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/kx_no_memory.h"
#include "signature/file_access.h"
#include "signature/frame_layout.h"
#include "signature/keystream.h"
#include "signature/rsa_block.h"
#include "signature/sample_digest.h"
#include "signature/signature_keys.h"

namespace {

using Block = std::array<uint8_t, KXSIGN_KEY_SIZE>;

// Reads the trailer's block and tells its size on the file; ST_OK or a code.
int read_trailer_block(int fd, uint64_t file_size, bool short_check, Block* block,
                       std::size_t* trailer_size) {
    char form = 0;
    // The last byte of the file names the form, and check_trailer has already ruled out an empty
    // file.
    if (!ReadExactlyAt(fd, file_size - 1, &form, 1)) return ST_READ_FAILED;
    if (form == 'B') {
        *trailer_size = ST_TRAILER_BINARY_SIZE;
        // The size is checked before it is subtracted, so a file shorter than the trailer cannot
        // give a wrapped offset.
        if (file_size < ST_TRAILER_BINARY_SIZE) return ST_READ_FAILED;
        return ReadExactlyAt(fd, file_size - ST_TRAILER_BINARY_SIZE, block->data(), block->size())
                   ? ST_OK
                   : ST_READ_FAILED;
    }
    // The short check accepts only the binary form, and any other last byte means the file is not
    // signed.
    if (form != 'T' || short_check) return ST_NOT_SIGNED;
    *trailer_size = ST_TRAILER_TEXT_SIZE;
    if (file_size < ST_TRAILER_TEXT_SIZE) return ST_READ_FAILED;
    std::array<char, 2 * KXSIGN_KEY_SIZE> digits;
    if (!ReadExactlyAt(fd, file_size - ST_TRAILER_TEXT_SIZE, digits.data(), digits.size())) {
        return ST_READ_FAILED;
    }
    ConvertSignaturesFromTextMode(digits.data(), block->size(), block->data());
    return ST_OK;
}

// The stored size is unscrambled with a fresh keystream from the fixed seed. Sizes that need more
// than 32 bits never match.
bool size_field_matches(const Block& plain, uint64_t file_size) {
    uint8_t field[4];
    std::copy_n(plain.data() + ST_PLAIN_FILE_SIZE_OFFSET, sizeof field, field);
    uint32_t state = ST_CRYPT_SEED;
    ST_Crypt(field, sizeof field, &state);
    return file_size <= UINT32_MAX && LoadLe32(field) == file_size;
}

// The full or short check on an open file.
int check_trailer(int fd, bool short_check) {
    const uint64_t file_size = filelength(fd);
    if (file_size == 0) return ST_READ_FAILED;
    Block block{};
    std::size_t trailer_size = 0;
    if (const int code = read_trailer_block(fd, file_size, short_check, &block, &trailer_size);
        code != ST_OK) {
        return code;
    }
    // The block's own length-and-digest check is not consulted: the fields decide.
    Block plain{};
    rsa_verify(block.data(), plain.data(), ST_pub, KXSIGN_KEY_BITS, nullptr, nullptr);
    if (!size_field_matches(plain, file_size)) return ST_NOT_SIGNED;

    uint8_t digest[16];
    std::size_t offset = ST_PLAIN_MD5_OFFSET;
    if (short_check) {
        offset = ST_PLAIN_SAMPLE_DIGEST_OFFSET;
        if (ST_ComputeShortMD5(fd, digest, sizeof digest, nullptr) != 0) return ST_DIGEST_FAILED;
    } else {
        // ST_ComputeMD5 hashes from the current position, so rewinding makes the digest cover the
        // file from its first byte.
        if (::lseek(fd, 0, SEEK_SET) != 0) return ST_DIGEST_FAILED;
        // trailer_size keeps the trailer itself out of the digest, matching what was signed.
        if (ST_ComputeMD5(fd, trailer_size, digest, sizeof digest) != 0) return ST_DIGEST_FAILED;
    }
    return std::memcmp(digest, plain.data() + offset, sizeof digest) == 0 ? ST_OK : ST_NOT_SIGNED;
}

// Opens the file for the checks; -1 with the check's code and the system error on failure.
int open_for_check(const char* path, int flags, int* code, int* system_error) {
    if (path == nullptr) {
        *code = ST_FILE_MISSING;
        return -1;
    }
    const int fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (system_error != nullptr) *system_error = errno;
        *code = (errno == ENOENT || errno == ENOTDIR) ? ST_FILE_MISSING : ST_CANNOT_OPEN;
    }
    return fd;
}

int run_check(const char* path, int* system_error, bool short_check) {
    int code = ST_OK;
    KX_unique_fd file(open_for_check(path, O_RDONLY, &code, system_error));
    if (!file.valid()) return code;
    return KX_guard_no_memory(ST_NO_MEMORY, [&] { return check_trailer(file.get(), short_check); });
}

}  // namespace

int AppSelftTestA(const char* path, int* system_error, void* /*reserved*/) {
    return run_check(path, system_error, false);
}

int AppSelfTestKernel(const char* path, int* system_error) {
    return run_check(path, system_error, true);
}

int IsMakeApp2Signed(const char* path, void* reserved, bool short_check) {
    int system_error = 0;
    // The system error is collected here but not passed back to the caller.
    return short_check ? AppSelfTestKernel(path, &system_error)
                       : AppSelftTestA(path, &system_error, reserved);
}

bool RemoveMakeApp2Signature(const char* path, void* /*reserved*/) {
    int code = ST_OK;
    // The check and the cut work on the same open file, so that what is cut is what verified.
    KX_unique_fd file(open_for_check(path, O_RDWR, &code, nullptr));
    if (!file.valid()) return false;
    const int checked =
        KX_guard_no_memory(ST_NO_MEMORY, [&] { return check_trailer(file.get(), false); });
    if (checked != ST_OK) return false;
    const uint64_t size = filelength(file.get());
    char form = 0;
    // The form is read again only to learn how long the trailer is, since the check has already
    // accepted 'B' or 'T'.
    if (!ReadExactlyAt(file.get(), size - 1, &form, 1)) return false;
    const uint64_t cut = form == 'B' ? ST_TRAILER_BINARY_SIZE : ST_TRAILER_TEXT_SIZE;
    // For example, a 10,000-byte file ending in 'T' is cut to 9,487 bytes.
    return ::ftruncate(file.get(), static_cast<off_t>(size - cut)) == 0;
}

void ST_FreeRessources(std::vector<uint8_t>* buffer, std::vector<uint8_t>* record, int* fd) {
    // Swapping with an empty vector releases the storage as well as the contents.
    if (buffer != nullptr) std::vector<uint8_t>().swap(*buffer);
    if (record != nullptr) std::vector<uint8_t>().swap(*record);
    // Setting the descriptor to -1 keeps a second call from closing it again.
    if (fd != nullptr && *fd >= 0) {
        ::close(*fd);
        *fd = -1;
    }
}

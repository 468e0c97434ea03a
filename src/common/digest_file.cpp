// Digests of files and strings.
#include "common/digest_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"
#include "common/digest_manager.h"
#include "common/update_codes.h"

namespace {

// Size of the read buffer; the vector is allocated once per GetFileDigest call and reused for
// every read.
constexpr std::size_t kReadBlockBytes = 16384;

// Stores `text` in *out; false when memory runs out.
bool store_text(KX_string* out, const std::string& text) {
    KX_string value;
    // The text is built in a local KX_string first, so *out keeps its old value when the append
    // fails.
    if (!KX_string_append_char_buf(&value, text.data(), static_cast<uint32_t>(text.size()))) {
        return false;
    }
    *out = std::move(value);
    return true;
}

// Finishes the manager and returns its digest text.
std::string finish_as_hex(UpdcomDigestManager* manager) {
    const unsigned char* digest = nullptr;
    std::size_t length = 0;
    // digest points into the manager's own result area, so the hex text is made here while the
    // manager is still alive.
    UpdcomDigestManagerFinish(manager, &digest, &length);
    return UpdcomDigestToHex(digest, length);
}

int make_manager(UpdcomDigestManagerPtr* manager, int algorithm) {
    UpdcomDigestManager* made = nullptr;
    const int rc = UpdcomDigestManagerInit(&made, algorithm);
    // The pointer is reset even on failure; Init leaves made null then, so the owning pointer just
    // stays empty.
    manager->reset(made);
    return rc;
}

// Feeds the whole file to the manager. 0 or errno.
int feed_file(int fd, UpdcomDigestManager* manager, std::vector<unsigned char>& buffer) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            return errno;
        }
        // A read of 0 bytes is end of file, so an empty file gives the digest of no data.
        if (got == 0) return 0;
        const int rc =
            UpdcomDigestManagerAppend(manager, buffer.data(), static_cast<std::size_t>(got));
        // A manager error ends the reading, and its code is returned in place of an errno.
        if (rc != UPDATE_OK) return rc;
    }
}

}  // namespace

std::string UpdcomDigestToHex(const unsigned char* digest, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    if (digest == nullptr) return text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // High nibble first: byte 0x3A becomes "3a".
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0F];
    }
    return text;
}

int GetFileDigest(const char* path, KX_string* digest, int algorithm) {
    if (path == nullptr || digest == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        KX_unique_fd file(::open(path, O_RDONLY | O_CLOEXEC));
        // errno is read before any other call runs, so the number returned is the one from the
        // failed open.
        if (file.get() < 0) return errno;
        UpdcomDigestManagerPtr manager;
        int rc = make_manager(&manager, algorithm);
        if (rc != UPDATE_OK) return rc;
        std::vector<unsigned char> buffer(kReadBlockBytes);
        rc = feed_file(file.get(), manager.get(), buffer);
        // Any nonzero value, either errno or a manager code, is returned as it is.
        if (rc != 0) return rc;
        return store_text(digest, finish_as_hex(manager.get())) ? UPDATE_OK : UPDATE_ERR_NO_MEMORY;
    });
}

int GetStringDigest(const KX_string& text, KX_string* digest, int algorithm) {
    if (digest == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        UpdcomDigestManagerPtr manager;
        int rc = make_manager(&manager, algorithm);
        if (rc != UPDATE_OK) return rc;
        // text.size() bytes are hashed, so embedded zero bytes count and the terminator does not;
        // an empty text gives the digest of no data because Append returns at once for length 0.
        rc = UpdcomDigestManagerAppend(manager.get(), text.c_str(), text.size());
        if (rc != UPDATE_OK) return rc;
        return store_text(digest, finish_as_hex(manager.get())) ? UPDATE_OK : UPDATE_ERR_NO_MEMORY;
    });
}

int CheckDigest(const char* path, const char* expected, int algorithm) {
    if (expected == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    KX_string computed;
    const int rc = GetFileDigest(path, &computed, algorithm);
    if (rc != UPDATE_OK) return rc;
    // computed is always lower-case hex from UpdcomDigestToHex, so this is a plain byte comparison
    // with no case folding.
    return computed.view() == std::string_view(expected) ? UPDATE_OK : UPDATE_ERR_DIGEST_MISMATCH;
}

bool UpdcomCheckEqualFilesEx(const char* pathA, const char* pathB, KX_string* digestA,
                             KX_string* digestB, int algorithm) {
    if (digestA == nullptr || digestB == nullptr) return false;
    // The second file is not read when the first fails, so *digestB keeps whatever it held.
    if (GetFileDigest(pathA, digestA, algorithm) != UPDATE_OK) return false;
    if (GetFileDigest(pathB, digestB, algorithm) != UPDATE_OK) return false;
    // Equality is by digest only: identical content at different paths gives true, and so does the
    // same readable path given twice.
    return digestA->view() == digestB->view();
}

bool UpdcomCheckEqualFiles(const char* pathA, const char* pathB, int algorithm) {
    KX_string digestA;
    KX_string digestB;
    return UpdcomCheckEqualFilesEx(pathA, pathB, &digestA, &digestB, algorithm);
}

bool UpdcomCheckEqualFilesEx2(const char* path, KX_string* digest, const char* expected,
                              int algorithm) {
    if (expected == nullptr) return false;
    KX_string computed;
    if (GetFileDigest(path, &computed, algorithm) != UPDATE_OK) return false;
    const bool equal = computed.view() == std::string_view(expected);
    // The computed text is handed out whether or not it matched, so a caller can log the actual
    // digest of a mismatching file.
    if (digest != nullptr) *digest = std::move(computed);
    return equal;
}

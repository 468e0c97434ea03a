/*
 * Opens a signature file and reports its size in two 32-bit halves, and reads at given offsets
 * with pread, retrying interrupted and short reads, so the descriptor's own position never moves.
 */
#include "signature/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "signature/signature_codes.h"

int OpenFileAndGetSize(const char* path, uint32_t* code, uint32_t* size, uint32_t* size_high) {
    if (path == nullptr || code == nullptr || size == nullptr || size_high == nullptr) {
        if (code != nullptr) *code = KXSIGN_INVALID_ARGUMENT;
        return -1;
    }
    // Non-blocking, so that a named pipe in place of a file cannot stall the check; it then has
    // no size and counts as empty.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A missing path, or one running through a non-directory, counts as a missing file; any other
    // failure as one that cannot be opened.
    if (fd < 0) {
        *code = (errno == ENOENT || errno == ENOTDIR) ? KXSIGN_FILE_MISSING : KXSIGN_CANNOT_OPEN;
        return -1;
    }
    // A 5 GiB file (0x140000000) gives size 0x40000000 and size_high 1; on success *code is left
    // as it was.
    const uint64_t length = filelength(fd);
    *size = static_cast<uint32_t>(length);
    *size_high = static_cast<uint32_t>(length >> 32);
    return fd;
}

uint64_t filelength(int fd) {
    struct stat info {};
    // A negative st_size is also treated as 0, so the cast to unsigned cannot wrap.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return 0;
    return static_cast<uint64_t>(info.st_size);
}

long long ReadAt(int fd, uint64_t offset, void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

bool ReadExactlyAt(int fd, uint64_t offset, void* buffer, std::size_t count) {
    return ReadAt(fd, offset, buffer, count) == static_cast<long long>(count);
}

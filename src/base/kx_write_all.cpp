/*
 * Loops write until the whole buffer is gone, retrying EINTR and turning a zero-byte write into
 * EIO so the loop cannot spin.
 */
#include "base/kx_write_all.h"

#include <unistd.h>

#include <cerrno>

int KX_write_all(int fd, const void* data, size_t size) {
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        next += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

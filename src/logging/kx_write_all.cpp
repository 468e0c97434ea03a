/*
 * Writes a whole buffer to a descriptor, repeating short and interrupted writes.
 */
#include "logging/kx_write_all.h"

#include <unistd.h>

#include <cerrno>

int kx_write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write of zero bytes gives EIO, so the loop cannot spin forever.
        if (written == 0) return EIO;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

#include "transfer/local_file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

KX_unique_fd OpenLocalFileForReading(const char* path) {
    return KX_unique_fd(::open(path, O_RDONLY | O_CLOEXEC));
}

KX_unique_fd CreateLocalFileForWriting(const char* path) {
    return KX_unique_fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

int ReadLocalFile(int fd, void* buffer, size_t size, size_t* got) {
    auto* next = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    int error = 0;
    while (done < size) {
        const ssize_t count = ::read(fd, next + done, size - done);
        if (count > 0) {
            done += static_cast<size_t>(count);
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    *got = done;
    return error;
}

int CloseLocalFile(KX_unique_fd* file) {
    const int fd = file->release();
    if (fd < 0) return 0;
    // After a failed close the descriptor is gone all the same: it is never closed twice.
    return ::close(fd) == 0 ? 0 : errno;
}

void LogLocalFileError(const UpdateLogSink& log, int code, int message_id, const char* path,
                       int error) {
    char buffer[256] = {};
    // The GNU form returns the text, which may or may not live in the buffer.
    const char* reason = strerror_r(error, buffer, sizeof buffer);
    log.log(UPDATE_LOG_ERROR, code, message_id, {path, reason});
}

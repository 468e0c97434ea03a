/*
 * Buffers a download's body on its way to a file descriptor. Open truncates the file and sizes the
 * buffer. Write gathers small blocks and writes large ones straight through. Restart throws
 * everything away for a second attempt, and Close flushes before closing. Each failure comes back
 * as an errno value.
 */
#include "transfer/download_destination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/kx_write_all.h"

int DownloadDestination::Open(const char* path, size_t buffer_size) {
    // Reopening first flushes and closes any file that is still open.
    Close();
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    fd_.reset(fd);
    buffer_.assign(buffer_size, 0);
    buffered_ = 0;
    return 0;
}

int DownloadDestination::Write(const char* data, size_t size) {
    if (!fd_.valid()) return EBADF;
    if (size == 0) return 0;
    if (buffered_ + size <= buffer_.size()) {
        std::memcpy(buffer_.data() + buffered_, data, size);
        buffered_ += size;
        return 0;
    }
    // The block does not fit behind what is buffered: write that out, then keep the block only
    // when it fits the buffer by itself.
    if (const int status = Flush(); status != 0) return status;
    // With an 8-byte buffer holding 6 bytes, a 4-byte block flushes the 6 bytes and is then kept.
    // An 8-byte block is written directly, because it does not fit alongside anything else.
    if (size < buffer_.size()) {
        std::memcpy(buffer_.data(), data, size);
        buffered_ = size;
        return 0;
    }
    return KX_write_all(fd_.get(), data, size);
}

int DownloadDestination::Restart() {
    if (!fd_.valid()) return EBADF;
    // Buffered bytes are dropped, not written, since the file is being emptied anyway.
    buffered_ = 0;
    if (::ftruncate(fd_.get(), 0) != 0) return errno;
    if (::lseek(fd_.get(), 0, SEEK_SET) < 0) return errno;
    return 0;
}

int DownloadDestination::Close() {
    if (!fd_.valid()) return 0;
    const int flushed = Flush();
    // The descriptor is released before close(), so the object counts as closed even when close()
    // fails.
    const int fd = fd_.release();
    const int closed = ::close(fd) != 0 ? errno : 0;
    return flushed != 0 ? flushed : closed;
}

int DownloadDestination::Flush() {
    if (buffered_ == 0) return 0;
    const size_t size = buffered_;
    // The count is cleared before writing, so a failed flush is not retried with the same bytes.
    buffered_ = 0;
    return KX_write_all(fd_.get(), buffer_.data(), size);
}

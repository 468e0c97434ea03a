// KX_unique_fd: owns a POSIX file descriptor and closes it when it goes out of scope.
#pragma once

#include <unistd.h>

class KX_unique_fd {
public:
    KX_unique_fd() noexcept = default;
    explicit KX_unique_fd(int fd) noexcept : fd_(fd) {}
    KX_unique_fd(const KX_unique_fd&) = delete;
    KX_unique_fd& operator=(const KX_unique_fd&) = delete;
    KX_unique_fd(KX_unique_fd&& other) noexcept : fd_(other.release()) {}
    KX_unique_fd& operator=(KX_unique_fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~KX_unique_fd() { reset(); }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    // Gives up ownership without closing.
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held and takes `fd`.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

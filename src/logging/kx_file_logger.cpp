// The file logger: opens the file on demand and writes whole lines.
#include "logging/kx_file_logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "base/kx_no_memory.h"
#include "base/kx_write_all.h"

namespace {
// Log lines can hold server and user names: only the owner may read them.
constexpr mode_t kLogFileMode = 0600;
}  // namespace

// The background writer is stopped first, then the file closed.
KX_FileLogger::~KX_FileLogger() {
    stop_background_writer();
    Close();
}

int KX_FileLogger::DoLogString(int, const KX_string& text) { return write_line(text); }

int KX_FileLogger::write_line(const KX_string& text) {
    // Without KEEP_OPEN every line opens the file, writes and closes it again; with it the first
    // write opens and later ones reuse the descriptor. A logger on an outside descriptor never
    // opens.
    if (!external_ && (!open_ || (flags & KX_LOGGER_FLAG_KEEP_OPEN) == 0)) {
        const int status = Open();
        if (status != 0) return status;
    }
    // EBADF when no descriptor is held.
    if (fd_ < 0) return EBADF;
    const int status = KX_write_all(fd_, text.c_str(), text.size());
    // Mirrors the open above: without KEEP_OPEN the file is closed after each line, whatever the
    // write returned.
    if (!external_ && (flags & KX_LOGGER_FLAG_KEEP_OPEN) == 0) Close();
    return status;
}

int KX_FileLogger::Open() {
    // An open file is not reopened, so changed flags take effect only at the next open.
    if (open_) return 0;
    // A logger without a name cannot open a file; one on an outside descriptor never gets here,
    // since it counts as open.
    if (name_.empty()) return ENOENT;
    int open_flags = O_WRONLY | O_CLOEXEC;
    // With OPEN_EXISTING a missing file is not made, and the open fails with errno ENOENT.
    if ((flags & KX_LOGGER_FLAG_OPEN_EXISTING) == 0) open_flags |= O_CREAT;
    // Only the first open of a truncating logger starts the file afresh; every later open
    // appends, so a log is never overwritten from its start in the middle of a run.
    if ((flags & KX_LOGGER_FLAG_TRUNCATE) != 0 && firstOpenPending) {
        open_flags |= O_TRUNC;
        firstOpenPending = false;
    } else {
        open_flags |= O_APPEND;
    }
    // The mode counts only when the file is made; an existing file keeps its own.
    const int fd = ::open(name_.c_str(), open_flags, kLogFileMode);
    if (fd < 0) return errno;
    fd_ = fd;
    open_ = true;
    return 0;
}

int KX_FileLogger::Close() {
    // An outside descriptor belongs to its caller and is never closed here.
    if (!open_ || external_) return 0;
    const int fd = fd_;
    // Cleared before closing, so even when close fails the logger counts as closed and the next
    // write opens again.
    fd_ = -1;
    open_ = false;
    return ::close(fd) == 0 ? 0 : errno;
}

int KX_FileLogger_InitConstructor(KX_FileLogger* logger, const KX_string& name) {
    if (logger == nullptr || name.is_null()) return EINVAL;
    // Closes a file held from an earlier initialisation before the logger is set up afresh.
    logger->Close();
    KX_Logger_InitConstructor(logger);
    KX_string_copy(&logger->name_, name);
    logger->external_ = false;
    return 0;
}

int KX_FileLogger_InitConstructor2(KX_FileLogger* logger, int fd) {
    if (logger == nullptr || fd < 0) return EINVAL;
    logger->Close();
    KX_Logger_InitConstructor(logger);
    // The name goes, so nothing can later open a named file on this logger.
    KX_string_destroy(&logger->name_);
    logger->fd_ = fd;
    logger->open_ = true;
    logger->external_ = true;
    return 0;
}

int KX_FileLogger_Constructor(std::unique_ptr<KX_FileLogger>* out, const KX_string& name) {
    if (out == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        auto logger = std::make_unique<KX_FileLogger>();
        const int status = KX_FileLogger_InitConstructor(logger.get(), name);
        // *out is set only on success; otherwise the new logger is destroyed.
        if (status == 0) *out = std::move(logger);
        return status;
    });
}

int KX_FileLogger_Constructor2(std::unique_ptr<KX_FileLogger>* out, int fd) {
    if (out == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        auto logger = std::make_unique<KX_FileLogger>();
        const int status = KX_FileLogger_InitConstructor2(logger.get(), fd);
        if (status == 0) *out = std::move(logger);
        return status;
    });
}

// A null logger gives EINVAL.
int KX_FileLogger_Open(KX_FileLogger* logger) {
    return logger != nullptr ? logger->Open() : EINVAL;
}

// A null logger gives EINVAL; an outside descriptor stays open.
int KX_FileLogger_Close(KX_FileLogger* logger) {
    return logger != nullptr ? logger->Close() : EINVAL;
}

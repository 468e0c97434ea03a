// The file logger with a size limit and rotation of kept old files.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "base/kx_no_memory.h"
#include "logging/kx_file_logger.h"

namespace {
constexpr uint32_t kMaxKeptFiles = 999;

// The name with the suffix of generation i: "" for 0, ".001" ... ".999" otherwise.
std::string rotated_name(const std::string& base, uint32_t generation) {
    if (generation == 0) return base;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03u", generation);
    return base + suffix;
}
}  // namespace

KX_FileLoggerEx::~KX_FileLoggerEx() { stop_background_writer(); }

int KX_FileLoggerEx::DoLogString(int, const KX_string& text) {
    std::lock_guard lock(lock_);
    if (size_limit_reached_locked()) rotate_locked();
    return write_line(text);
}

bool KX_FileLoggerEx::MaxFileSizeReached() {
    std::lock_guard lock(lock_);
    return size_limit_reached_locked();
}

void KX_FileLoggerEx::Rotate() {
    std::lock_guard lock(lock_);
    rotate_locked();
}

bool KX_FileLoggerEx::size_limit_reached_locked() {
    if (max_size_ == 0) return false;
    if (Open() != 0) return false;
    // The size of the file, not the descriptor's offset: a file opened for appending reports
    // offset 0 until its first write, which would hide a full file.
    struct stat info {};
    if (::fstat(fd(), &info) != 0) return false;
    return static_cast<uint64_t>(info.st_size) >= max_size_;
}

void KX_FileLoggerEx::rotate_locked() {
    if (kept_files_ == 0) return;
    Close();
    const std::string base = file_name().str();
    for (uint32_t generation = kept_files_ + 1; generation-- > 0;) {
        const std::string from = rotated_name(base, generation);
        // Failures are ignored: a missing generation is simply skipped.
        if (generation == kept_files_) {
            std::remove(from.c_str());
        } else {
            std::rename(from.c_str(), rotated_name(base, generation + 1).c_str());
        }
    }
    Open();
}

int KX_FileLoggerEx_InitConstructor(KX_FileLoggerEx* logger, const KX_string& name,
                                    uint32_t max_size, uint32_t kept_files) {
    const int status = KX_FileLogger_InitConstructor(logger, name);
    if (status != 0) return status;
    logger->max_size_ = max_size;
    logger->kept_files_ = kept_files >= 1000 ? kMaxKeptFiles : kept_files;
    return 0;
}

int KX_FileLoggerEx_Constructor(std::unique_ptr<KX_FileLoggerEx>* out, const KX_string& name,
                                uint32_t max_size, uint32_t kept_files) {
    if (out == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        auto logger = std::make_unique<KX_FileLoggerEx>();
        const int status =
            KX_FileLoggerEx_InitConstructor(logger.get(), name, max_size, kept_files);
        if (status == 0) *out = std::move(logger);
        return status;
    });
}

bool KX_FileLoggerEx_MaxFileSizeReached(KX_FileLoggerEx* logger) {
    return logger != nullptr && logger->MaxFileSizeReached();
}

void KX_FileLoggerEx_Rotate(KX_FileLoggerEx* logger) {
    if (logger != nullptr) logger->Rotate();
}

/*
 * Opens a fetched index or info file read-only in binary mode and runs the descriptor-level check
 * on it, turning every failure into a single integrity error. A failed open logs its reason and
 * then the same message 111 as a failed check. The handle is owned by a unique_ptr whose deleter
 * calls fclose, so it is closed on every return.
 */
#include "engine/update_integrity.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/text_util.h"
#include "logging/log_calls.h"

namespace {

constexpr int kErrorLevel = 4;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Logs message 0 for a file that cannot be opened, with the system's text for `error`.
void log_cannot_open(UpdateLogCallback log, void* context, const char* path, int error) {
    char* reason = nullptr;
    UpdcomGenericsAprStrErrorConvert(&reason, error);
    LogCb2(log, kErrorLevel, UPDATE_ERR_INTEGRITY, 0, context, path,
           reason != nullptr ? reason : "");
    UpdcomGenericsAprStrErrorFree(&reason);
}

}  // namespace

int UpdcomCheckFileIntegrity(const UpdateData* data, UpdateLogCallback log, const char* path,
                             int fileKind) {
    if (data == nullptr || path == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) {
        // fopen is not required to set errno, so ENOENT stands in when it stays 0 and the logged
        // reason is never the text for 0.
        const int error = errno != 0 ? errno : ENOENT;
        if (log != nullptr) log_cannot_open(log, data->logContext, path, error);
    } else if (UpdcomCheckFileIntegrityFD(file.get(), fileKind) == UPDATE_OK) {
        return UPDATE_OK;
    }
    if (log != nullptr) LogCb1(log, kErrorLevel, UPDATE_ERR_INTEGRITY, 111, data->logContext, path);
    return UPDATE_ERR_INTEGRITY;
}

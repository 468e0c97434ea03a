#include "common/update_integrity.h"

#include <cerrno>
#include <cstdio>

#include "common/text_util.h"
#include "base/kx_unique_handle.h"

namespace {

// Logs message 0 for a file that cannot be opened, with the system's text for `error`.
void log_cannot_open(const UpdateLogSink& log, const char* path, int error) {
    char* reason = nullptr;
    UpdcomGenericsAprStrErrorConvert(&reason, error);
    log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INTEGRITY, 0, {path, reason});
    UpdcomGenericsAprStrErrorFree(&reason);
}

}  // namespace

int UpdcomCheckFileIntegrityLogged(const UpdateLogSink& log, const char* path, int fileKind) {
    if (path == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    errno = 0;
    const KX_unique_file file(std::fopen(path, "rb"));
    if (!file) {
        log_cannot_open(log, path, errno != 0 ? errno : ENOENT);
    } else if (UpdcomCheckFileIntegrityFD(file.get(), fileKind) == UPDATE_OK) {
        return UPDATE_OK;
    }
    log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INTEGRITY, 111, {path});
    return UPDATE_ERR_INTEGRITY;
}

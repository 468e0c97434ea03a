#include "engine/update_fs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/text_util.h"
#include "common/update_codes.h"

int UpdateMakeDirectories(const std::string& directory, mode_t mode) {
    if (directory.empty()) return 0;
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    const size_t slash = directory.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const int parent = UpdateMakeDirectories(directory.substr(0, slash), mode);
        if (parent != 0) return parent;
    }
    if (::mkdir(directory.c_str(), mode) == 0 || errno == EEXIST) return 0;
    return errno;
}

void UpdateLogDirectoryFailure(const UpdateLogSink& log, int code, const std::string& directory,
                               int error) {
    char* reason = nullptr;
    UpdcomGenericsAprStrErrorConvert(&reason, error);
    log.log(UPDATE_LOG_ERROR, code, 9, {directory.c_str(), reason});
    UpdcomGenericsAprStrErrorFree(&reason);
}

int UpdateMakeDownloadDirectory(const UpdateLogSink& log, const KX_string& path) {
    const std::string text = path.str();
    const size_t slash = text.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return UPDATE_OK;
    const std::string directory = text.substr(0, slash);
    const int made = UpdateMakeDirectories(directory, 0700);
    if (made == 0) return UPDATE_OK;
    UpdateLogDirectoryFailure(log, made, directory, made);
    log.log(UPDATE_LOG_ERROR, UPDATE_ERR_CREATE_DOWNLOAD_DIR, 29);
    return UPDATE_ERR_CREATE_DOWNLOAD_DIR;
}

/*
 * Creates the parent directory that a download target needs and logs directory failures together
 * with the system's text for the error code. The directory is everything before the last '/'. The
 * text returned by the error conversion is freed once it has been logged.
 */
#include "engine/update_fs.h"

#include "base/kx_file_dir.h"
#include "common/text_util.h"
#include "common/update_codes.h"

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
    // With no '/' or only a leading one (for example "/file"), there is no parent directory to
    // make.
    if (slash == std::string::npos || slash == 0) return UPDATE_OK;
    const std::string directory = text.substr(0, slash);
    const int made = KX_dir_make_recursive(directory.c_str(), 0700);
    if (made == 0) return UPDATE_OK;
    // The non-zero result of the directory call is used both as the logged code and as the error
    // whose text is shown.
    UpdateLogDirectoryFailure(log, made, directory, made);
    log.log(UPDATE_LOG_ERROR, UPDATE_ERR_CREATE_DOWNLOAD_DIR, 29);
    return UPDATE_ERR_CREATE_DOWNLOAD_DIR;
}

// Fetching the master index, the product file and the info files, and keeping checked copies.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/path_util.h"
#include "common/text_util.h"
#include "engine/update.h"
#include "engine/update_check.h"
#include "base/kx_file_dir.h"
#include "engine/update_fs.h"
#include "engine/update_session.h"
#include "engine/update_transfer.h"

namespace {

// The path without one leading "/" (server-relative paths are written either way).
KX_string relative_part(const KX_string& path) {
    KX_string relative = path;
    UpdcomPathUtilsReplaceToSep(&relative, '/');
    PathCheckLeftSep(&relative, '/', false);
    return relative;
}

// "tmp_" put in front of the last component of `path`.
KX_string with_temp_prefix(const KX_string& path) {
    const std::string text = path.str();
    const size_t slash = text.find_last_of('/');
    const size_t at = slash == std::string::npos ? 0 : slash + 1;
    return KX_string::from(text.substr(0, at) + "tmp_" + text.substr(at));
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Copies `from` to `to` through a temporary file beside `to` (mode 0755). 0 or errno.
int copy_through_temporary(const std::string& from, const std::string& to) {
    const std::string temporary = to + ".part";
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) return errno;
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        const int error = errno;
        std::fclose(in);
        return error;
    }
    char buffer[65536];
    int error = 0;
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (std::fwrite(buffer, 1, count, out) != count) {
            error = errno != 0 ? errno : EIO;
            break;
        }
    }
    if (error == 0 && std::ferror(in)) error = EIO;
    std::fclose(in);
    if (std::fclose(out) != 0 && error == 0) error = errno;
    if (error == 0 && ::chmod(temporary.c_str(), 0755) != 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), to.c_str()) != 0) error = errno;
    if (error != 0) std::remove(temporary.c_str());
    return error;
}

}  // namespace

bool UpdateCheckPathStaysInside(const UpdateSession* session, const KX_string& path, int code) {
    if (UpdcomPathStaysInside(relative_part(path))) return true;
    const UpdateData& data = session->data();
    session->log.log(UPDATE_LOG_ERROR, code, 5,
                     {path.c_str(), data.tempDir != nullptr ? data.tempDir : ""});
    return false;
}

int UpdateCheckLocalPath(UpdateSession* session, const KX_string& path, UpdateIndexFileKind kind,
                         KX_string* local) {
    KX_string merged;
    PathMergeSmart(&merged, session->settings.text(&UpdateData::tempDir), path, KX_string(),
                   KX_string(), KX_string());
    if (session->useTempNames && kind != UpdateIndexFileKind::master) {
        KX_string temporary = with_temp_prefix(merged);
        session->tempNames.emplace_back(merged, temporary);
        merged = temporary;
    }
    *local = merged;
    return UPDATE_OK;
}

int UpdateCheckFetch(UpdateSession* session, const KX_string& path, UpdateIndexFileKind kind,
                     KX_string* local) {
    if (!UpdateCheckPathStaysInside(session, path, UPDATE_ERR_INVALID_ARGUMENT)) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    UpdateTransferRequest request;
    PathMergeSmart(&request.remote, session->servers.Current().serverBase, path, KX_string(), KX_string(),
                   KX_string());
    const int named = UpdateCheckLocalPath(session, path, kind, &request.local);
    if (named != UPDATE_OK) return named;
    request.hostHeader = true;
    session->progress.element = pugi::xml_node();
    *local = request.local;
    return UpdateSessionTransferWithRetries(session, request);
}

int UpdateCheckCopyIndexFile(UpdateSession* session, const KX_string& path,
                             const KX_string& local) {
    KX_string target_part = relative_part(path);
    if (!session->mirror) UpdcomUtilsPathGetLast(&target_part, '/');
    KX_string target;
    PathMergeSmart(&target, session->settings.text(&UpdateData::installDir), target_part,
                   KX_string(), KX_string(), KX_string());
    const std::string to = target.str();
    const std::string from = local.str();
    if (same_file(from, to)) return UPDATE_OK;

    const size_t slash = to.find_last_of('/');
    int error = slash == std::string::npos || slash == 0
                    ? 0
                    : KX_dir_make_recursive(to.substr(0, slash).c_str(), 0755);
    if (error == 0) error = copy_through_temporary(from, to);
    if (error == 0) return UPDATE_OK;
    char* reason = nullptr;
    UpdcomGenericsAprStrErrorConvert(&reason, error);
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_COPY_FILE, 102,
                     {from.c_str(), to.c_str(), reason});
    UpdcomGenericsAprStrErrorFree(&reason);
    return UPDATE_ERR_COPY_FILE;
}

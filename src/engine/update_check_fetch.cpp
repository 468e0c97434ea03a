// Fetching the master index, the product file and the info files, and keeping checked copies.
#include <string>

#include "common/path_util.h"
#include "common/text_util.h"
#include "engine/update.h"
#include "engine/update_check.h"
#include "engine/update_install_copy.h"
#include "engine/update_session.h"
#include "engine/update_transfer.h"

namespace {

// The path without one leading "/" (server-relative paths are written either way).
KX_string relative_part(const KX_string& path) {
    // The path is copied, its separators are turned into '/', and then PathCheckLeftSep with false
    // is applied to that copy.
    KX_string relative = path;
    UpdcomPathUtilsReplaceToSep(&relative, '/');
    PathCheckLeftSep(&relative, '/', false);
    return relative;
}

// "tmp_" put in front of the last component of `path`.
KX_string with_temp_prefix(const KX_string& path) {
    const std::string text = path.str();
    const size_t slash = text.find_last_of('/');
    // The prefix goes right after the last '/', or at the front when there is none:
    // "info/a.info.gz" gives "info/tmp_a.info.gz", and "a.idx" gives "tmp_a.idx".
    const size_t at = slash == std::string::npos ? 0 : slash + 1;
    return KX_string::from(text.substr(0, at) + "tmp_" + text.substr(at));
}

}  // namespace

// A path that leaves the server tree is logged with the caller's code as message 5, with the path
// and the temp directory (empty when unset); the caller decides what to return.
bool UpdateCheckPathStaysInside(const UpdateSession* session, const KX_string& path, int code) {
    if (UpdcomServerPathStaysInside(path)) return true;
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
    // The master index always keeps its own name. Any other index file is read under a "tmp_"
    // name, and the pair of final and temporary names is kept in the session.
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
    // The path is checked before it is joined to the server base, so an escaping path is refused
    // before any transfer starts.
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
    // Without mirroring only the last component is kept. "/info/a.gz" lands as installDir/a.gz, or
    // as installDir/info/a.gz when mirroring.
    if (!session->mirror) UpdcomUtilsPathGetLast(&target_part, '/');
    KX_string target;
    PathMergeSmart(&target, session->settings.text(&UpdateData::installDir), target_part,
                   KX_string(), KX_string(), KX_string());
    UpdateInstallCopy copy;
    copy.source = local.str();
    copy.target = target.str();
    // The copy is confined to installDir.
    copy.confinedTo = session->data().installDir;
    return UpdateInstallCopyFile(session->log, copy, UPDATE_ERR_COPY_FILE);
}

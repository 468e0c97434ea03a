// Fetching one FILE or DELTA: server after server, with retries on one server, complete local
// copies taken over, and the checks of what arrived.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/digest_index.h"
#include "common/path_util.h"
#include "common/text_util.h"
#include "engine/update_check.h"
#include "engine/update_download.h"
#include "engine/update_index_values.h"
#include "engine/update_download_fetch.h"
#include "engine/update_mark_digest.h"
#include "engine/update_session.h"
#include "engine/update_transfer.h"

namespace {

// True only for an existing regular file whose size is exactly `size`; stat follows links, so a
// link to such a file also counts.
bool has_size(const std::string& path, uint32_t size) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<uint64_t>(info.st_size) == size;
}

// A complete local copy is taken over: the callbacks see it as if it had been transferred.
int take_local_copy(UpdateSession* session, const KX_string& remote, const KX_string& local,
                    uint32_t size) {
    // Fires the file, chunk and done callbacks in that order, with the whole size as one chunk, so
    // the byte and file counters advance as for a transfer. The first callback result other than
    // UPDATE_OK is returned at once.
    UpdateDownloadProgress& progress = session->progress;
    // Credentials in the remote URL are masked before the progress record shows it.
    UpdcomUtilsConvKXstringToTchar(&progress.source, UpdcomUtilsMaskUrlCredentials(remote));
    UpdcomUtilsConvKXstringToTchar(&progress.destination, local);
    progress.fileBytes = 0;
    int result = UpdateSessionNotify(session, session->callbacks.file);
    if (result != UPDATE_OK) return result;
    progress.fileBytes += size;
    progress.totalBytesDone += size;
    progress.chunkBytes = size;
    result = UpdateSessionNotify(session, session->callbacks.chunk);
    if (result != UPDATE_OK) return result;
    ++progress.filesDone;
    return UpdateSessionNotify(session, session->callbacks.done);
}

void log_digest_failure(const UpdateSession* session, const KX_string& path) {
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_FILE_DIGEST, 30, {path.c_str()});
}

// A rejected file must not survive: the next run would find it with the right digest.
void remove_rejected(const KX_string& unpacked, const KX_string& fetched) {
    // std::remove results are ignored: one of the two paths may not exist.
    std::remove(unpacked.c_str());
    std::remove(fetched.c_str());
}

// Unpacks a fetched file and checks the result (install mode).
int check_unpacked(UpdateSession* session, pugi::xml_node element, const KX_string& fetched) {
    // The checked path is the fetched path without its last extension, e.g. "tmp/p/a.dll.gz" gives
    // "tmp/p/a.dll".
    KX_string unpacked = fetched;
    PathRemoveExt(&unpacked);
    const int unpacked_result = UpdateSessionUnpack(session, fetched);
    // A failed unpack is returned as it is, and nothing is removed.
    if (unpacked_result != UPDATE_OK) return unpacked_result;
    const int compared = UpdateMarkCheckDigestWithElement(session, element, unpacked.c_str(),
                                                          UPDCOM_DIGEST_KIND_FILE, nullptr, false);
    if (compared != UPDATE_OK) {
        log_digest_failure(session, unpacked);
        remove_rejected(unpacked, fetched);
        return compared;
    }
    if (session->data().signatureCheck) {
        const int signature = UpdateDldCheckProgramSignature(session, unpacked);
        if (signature != UPDATE_OK) {
            remove_rejected(unpacked, fetched);
            return signature;
        }
    }
    return UPDATE_OK;
}

// The retry loop on the current server for one element.
int fetch_from_server(UpdateSession* session, pugi::xml_node element, const UpdateDldPaths& paths,
                      bool patch) {
    // A patch is sized by FILESIZE and a full file by ZIPSIZE; a missing size element fails with
    // UPDATE_ERR_DOWNLOAD_SIZE before the progress record is touched.
    const char* size_name = patch ? "FILESIZE" : "ZIPSIZE";
    if (!element.child(size_name)) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_DOWNLOAD_SIZE, 53);
        return UPDATE_ERR_DOWNLOAD_SIZE;
    }
    const uint32_t size = UpdateIndexSizeValue(element, size_name);
    UpdateDownloadProgress& progress = session->progress;
    progress.present = 0;
    progress.element = element;
    progress.fileSize = size;
    // A patch is checked against the FILE digest, a full download against the ZIP digest of the
    // compressed file.
    const int digest_kind = patch ? UPDCOM_DIGEST_KIND_FILE : UPDCOM_DIGEST_KIND_ZIP;

    UpdateTransferRequest request;
    PathMergeSmart(&request.remote, session->servers.Current().serverBase, paths.relative, KX_string(), KX_string(),
                   KX_string());
    request.local = paths.local;
    request.hostHeader = true;

    // With checkExistingFiles, a local file of the expected size is first checked by digest
    // instead of being transferred; present tells the callbacks about it.
    bool candidate = session->data().checkExistingFiles && has_size(paths.local.str(), size);
    if (candidate) progress.present = 1;
    // A negative retry count is treated as 0. With retries = 2, three failing transfers bring
    // attempts to 1, 0 and then -1, so at most retries + 1 transfers run on this server.
    int attempts = session->data().retries > 0 ? session->data().retries : 0;
    for (;;) {
        int code = UPDATE_OK;
        if (candidate) {
            code = UpdateMarkCheckDigestWithElement(session, element, paths.local.c_str(),
                                                    digest_kind, nullptr, false);
            // A local file with the right digest is taken over and no transfer happens.
            if (code == UPDATE_OK) return take_local_copy(session, request.remote, paths.local, size);
            log_digest_failure(session, paths.local);
            // A rejected local candidate spends no attempt, but the loop still logs and waits
            // before the first transfer.
            candidate = false;
            progress.present = 0;
        } else {
            code = UpdateSessionSingleTransfer(session, request);
            if (code == UPDATE_ERR_CANCELLED) return code;
            if (code != UPDATE_OK) {
                // The bytes counted by the failed attempt are added to totalBytes before deciding;
                // an unreachable server ends this loop with that code.
                progress.totalBytes += progress.fileBytes;
                if (code == UPDATE_ERR_SERVER_UNREACHABLE) return code;
            }
            progress.present = 0;
            // The transfer worked but the digest did not match. The totals grow by a full size and
            // one file. The server is forgotten and changeServer is set, and
            // UPDATE_ERR_DIGEST_NEXT_SERVER is returned with no retry on this server.
            if (code == UPDATE_OK) {
                if (UpdateMarkCheckDigestWithElement(session, element, paths.local.c_str(),
                                                     digest_kind, nullptr, false) == UPDATE_OK) {
                    return UPDATE_OK;
                }
                progress.totalBytes += size;
                progress.filesTotal += 1;
                log_digest_failure(session, paths.local);
                session->changeServer = true;
                session->servers.ForgetServer();
                return UPDATE_ERR_DIGEST_NEXT_SERVER;
            }
            --attempts;
        }
        // Once the attempts are spent, the last code is returned.
        if (attempts < 0) return code;
        session->log.log(UPDATE_LOG_ERROR, code, 108);
        // The wait happens only when retryTimeout is positive, in whole seconds.
        if (session->data().retryTimeout > 0) {
            ::sleep(static_cast<unsigned>(session->data().retryTimeout));
        }
    }
}

// Results that end the walk over the servers for one element.
bool ends_server_loop(int code) {
    // Any other code, such as an unreachable server or spent retries, sends UpdateDldFetchElement
    // on to the next server.
    return code == UPDATE_OK || code == UPDATE_ERR_CANCELLED ||
           code == UPDATE_ERR_DIGEST_NEXT_SERVER || code == UPDATE_ERR_SIGNATURE;
}

}  // namespace

// The paths are computed once and reused for every server. Each round fetches from the current
// server, if there is one. In install mode a full file is then unpacked and checked. A result
// accepted by ends_server_loop is returned. Otherwise UpdateSessionChooseNextServer picks another
// server, and its failure ends the walk.
int UpdateDldFetchElement(UpdateSession* session, pugi::xml_node element, const KX_string& source,
                          bool patch) {
    UpdateDldPaths paths;
    const int named = UpdateDldElementPaths(session, element, source, patch, &paths);
    if (named != UPDATE_OK) return named;
    for (;;) {
        if (session->servers.HasServer()) {
            int result = fetch_from_server(session, element, paths, patch);
            // A fetched patch is not unpacked here; apply_patch uses it as downloaded.
            if (result == UPDATE_OK && !patch && session->data().installMode) {
                result = check_unpacked(session, element, paths.local);
            }
            if (ends_server_loop(result)) return result;
        }
        const int chosen = UpdateSessionChooseNextServer(session, &session->workServers,
                                                         &session->workPeakServers,
                                                         UpdateCheckServerOrder(session));
        if (chosen != UPDATE_OK) return chosen;
    }
}

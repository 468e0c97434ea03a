/*
 * Carries out a download for the session. A single transfer makes the destination's directory,
 * publishes source and destination in the progress record, tells the file callback, downloads
 * through the session's download manager from the current server, counts the file and tells the
 * done callback. The retry loop repeats it for codes that are not final, logging and sleeping in
 * between.
 */
#include "engine/update_transfer.h"

#include <unistd.h>

#include "common/text_util.h"
#include "engine/update_fs.h"
#include "engine/update_session.h"

// Success, a cancel and an unreachable server end the loop, since another attempt on the same
// server would not change them.
bool UpdateTransferIsFinal(int code) {
    return code == UPDATE_OK || code == UPDATE_ERR_CANCELLED ||
           code == UPDATE_ERR_SERVER_UNREACHABLE;
}

int UpdateSessionSingleTransfer(UpdateSession* session, const UpdateTransferRequest& request) {
    const int made = UpdateMakeDownloadDirectory(session->log, request.local);
    if (made != UPDATE_OK) return made;

    UpdateDownloadProgress& progress = session->progress;
    // The callbacks show the source; a password in the server's address never reaches them.
    if (UpdcomUtilsConvKXstringToTchar(&progress.source,
                                       UpdcomUtilsMaskUrlCredentials(request.remote)) != UPDATE_OK ||
        UpdcomUtilsConvKXstringToTchar(&progress.destination, request.local) != UPDATE_OK) {
        return UPDATE_ERR_NO_MEMORY;
    }
    // Reset per file, before the file callback, so it starts from zero for this transfer.
    progress.fileBytes = 0;
    const int announced = UpdateSessionNotify(session, session->callbacks.file);
    // A non-zero answer from the callback stops the transfer before anything is downloaded.
    if (announced != UPDATE_OK) return announced;

    const int fetched = UpdateDownloadManagerDownload(
        session->downloadManager.get(), request.remote, request.local,
        request.handProgress ? &progress : nullptr,
        request.hostHeader ? UPDATE_DOWNLOAD_HOST_HEADER : 0, session->servers.Current().connectAddress);
    if (fetched != UPDATE_OK) return fetched;

    // Counted only after a successful download.
    ++progress.filesDone;
    return UpdateSessionNotify(session, session->callbacks.done);
}

int UpdateSessionTransferWithRetries(UpdateSession* session, const UpdateTransferRequest& request) {
    // With retries 2 the loop makes attempts 0, 1 and 2, three transfers; a negative value gives
    // one.
    const int retries = session->data().retries > 0 ? session->data().retries : 0;
    int result = UPDATE_OK;
    for (int attempt = 0; attempt <= retries; ++attempt) {
        result = UpdateSessionSingleTransfer(session, request);
        // The last attempt's result is returned with no log and no sleep.
        if (UpdateTransferIsFinal(result) || attempt == retries) break;
        session->log.log(UPDATE_LOG_ERROR, result, 108);
        if (session->data().retryTimeout > 0) {
            ::sleep(static_cast<unsigned>(session->data().retryTimeout));
        }
    }
    return result;
}

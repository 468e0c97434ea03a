// The session's single-file downloads, outside the index.
#include <string>

#include "common/path_util.h"
#include "engine/update.h"
#include "engine/update_check.h"
#include "engine/update_session.h"
#include "engine/update_transfer.h"

int UpdateSessionDownloadFile(UpdateSession* session, const char* source, const char* destination,
                              bool unpack) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (session == nullptr || source == nullptr || destination == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    return UpdcomGuardNoMemory([&] {
        KX_string local = KX_string::from(destination);
        // Only the destination is normalised to '/' separators; the source is used as given.
        UpdcomPathUtilsReplaceToSep(&local, '/');
        // The counters and the generic element are set before the transfer, so the callbacks see
        // progress for this one file only.
        UpdateSessionClearCounters(session);
        UpdateSessionUseGenericElement(session);
        UpdateTransferRequest request;
        request.remote = KX_string::from(source);
        request.local = local;
        request.handProgress = true;
        int result = UpdateSessionTransferWithRetries(session, request);
        // Unpacking runs only after a successful transfer and writes to the destination without
        // its last extension.
        if (result == UPDATE_OK && unpack) result = UpdateSessionUnpack(session, request.local);
        // The element is cleared before its document is reset, so the progress record never points
        // at a freed node.
        session->progress.element = pugi::xml_node();
        session->genericElement.reset();
        return result;
    });
}

int UpdateSessionDownloadFileEx(UpdateSession* session, const UpdateServerSpec* spec,
                                const char* path, const char* destination) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (session == nullptr || spec == nullptr || path == nullptr || destination == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    return UpdcomGuardNoMemory([&] {
        KX_string servers = KX_string::from(spec->servers != nullptr ? spec->servers : "");
        // The peak list is replaced only when the spec gives one; otherwise the earlier work list
        // stays.
        if (spec->peakServers != nullptr) {
            session->workPeakServers = KX_string::from(spec->peakServers);
        }
        UpdateSessionUseGenericElement(session);
        UpdateSessionClearCounters(session);
        // keepServer starts true so that the first pass reuses an already chosen server.
        session->keepServer = true;
        int result = UPDATE_OK;
        for (bool first = true;; first = false) {
            // The first pass chooses a server only if none is selected; every later pass moves to
            // the next one. A failed choice ends the loop with its code.
            if (!first || !session->servers.HasServer()) {
                result = UpdateSessionChooseNextServer(session, &servers,
                                                       &session->workPeakServers, spec->order);
                if (result != UPDATE_OK) break;
            }
            UpdateTransferRequest request;
            // The remote path is the current server's base merged with the given path.
            PathMergeSmart(&request.remote, session->servers.Current().serverBase, KX_string::from(path),
                           KX_string(), KX_string(), KX_string());
            request.local = KX_string::from(destination);
            request.hostHeader = true;
            result = UpdateSessionTransferWithRetries(session, request);
            // Bit 0 of the spec's flags asks for the fetched file to be unpacked.
            if (result == UPDATE_OK && (spec->flags & 1) != 0) {
                result = UpdateSessionUnpack(session, request.local);
            }
            // Success or a cancel ends the loop. Any other failure clears keepServer, so the next
            // pass moves to another server.
            if (result == UPDATE_OK || result == UPDATE_ERR_CANCELLED) break;
            session->keepServer = false;
        }
        session->progress.element = pugi::xml_node();
        session->genericElement.reset();
        return result;
    });
}

// The session's use of its archive manager, module cache and server selection.
#include <string>

#include "common/path_util.h"
#include "common/text_util.h"
#include "engine/update_check.h"
#include "engine/update_session.h"

int UpdateSessionUnpack(UpdateSession* session, const KX_string& archive) {
    KX_string plain = archive;
    PathRemoveExt(&plain);
    // The archive is unpacked beside itself: "a/b.dat.gz" becomes "a/b.dat".
    return UpdateArchiveManagerUncompress(session->archiveManager.get(), archive, plain);
}

int UpdateSessionCacheDump(UpdateSession* session, const KX_string& infoFile) {
    // The cache manager receives the module table, the copy's forceUpdate and moduleNames, so it
    // can fill or change them while dumping.
    return cache_manager_dump(session->cacheManager.get(), &session->modules,
                              &session->data().forceUpdate, infoFile.c_str(),
                              &session->moduleNames);
}

int UpdateSessionCommitCache(UpdateSession* session) {
    const int copied = cache_manager_copy_from_tmp_to_cache(session->cacheManager.get());
    // A failure is logged with the cache directory, and the manager's own code is returned.
    if (copied == UPDATE_OK) return UPDATE_OK;
    const KX_string directory = session->settings.text(&UpdateData::cacheDir);
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_CACHE_FILL, 185, {directory.c_str()});
    return copied;
}

int UpdateSessionRestartCache(UpdateSession* session) {
    // The restart reads the cache directory and signature setting from the copy, as open_session
    // does.
    return cache_manager_begin_check(session->cacheManager.get(),
                                     session->settings.text(&UpdateData::cacheDir),
                                     session->data().signatureInfoCheck, &session->modules);
}

void UpdateSessionResetServerSelection(UpdateSession* session) {
    session->servers.Clear();
    // Only the peak work list is emptied here; workServers is kept.
    session->workPeakServers = KX_string();
}

int UpdateSessionChooseNextServer(UpdateSession* session, KX_string* list, KX_string* peak,
                                  int order) {
    return session->servers.ChooseNextServer(list, peak, order);
}

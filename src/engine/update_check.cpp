// The index check: settings, the master index and the driver that builds the index tree.
#include "engine/update_check.h"

#include <string>

#include "common/digest_file.h"
#include "common/digest_manager.h"
#include "common/integrity_check.h"
#include "common/path_util.h"
#include "common/text_util.h"
#include "common/update_integrity.h"
#include "engine/update.h"
#include "base/kx_file_dir.h"
#include "engine/update_definition_merge.h"
#include "engine/update_fs.h"
#include "engine/update_selfupdate.h"
#include "engine/update_session.h"

namespace {

// Null and "" are treated alike, so each setting below counts as missing either way.
bool is_empty(const char* text) { return text == nullptr || *text == '\0'; }

// The settings checks, in their order; the failing one's code.
int check_settings(const UpdateSession* session) {
    // The checks run in a fixed order, and the first failure is logged with its message number and
    // returned. The mode decides which server and file settings are required, and skipMasterFile
    // lifts only the master-file requirement.
    const UpdateData& data = session->data();
    const auto fail = [&](int code, int message) {
        session->log.log(UPDATE_LOG_ERROR, code, message);
        return code;
    };
    if (is_empty(data.installDir)) return fail(UPDATE_ERR_NO_INSTALL_DIR, 46);
    if (is_empty(data.tempDir)) return fail(UPDATE_ERR_NO_TEMP_DIR, 47);
    if (is_empty(data.cacheDir)) return fail(UPDATE_ERR_NO_CACHE_DIR, 179);
    const bool master_missing = !data.skipMasterFile && is_empty(data.masterFile);
    if (data.intranet) {
        if (master_missing || is_empty(data.intranetServers) || is_empty(data.productInfoFile) ||
            is_empty(data.productRoot)) {
            return fail(UPDATE_ERR_INTRANET_SETTINGS, 36);
        }
    } else if (master_missing || is_empty(data.internetServers) || is_empty(data.productFile)) {
        return fail(UPDATE_ERR_INTERNET_SETTINGS, 37);
    }
    return UPDATE_OK;
}

int prepare_directories(UpdateSession* session) {
    // tempDir is made with 0700 and the cache directory with 0755. The cache path is rewritten by
    // UpdcomPathUtilsReplaceToSep and stored back into the settings before it is made, so later
    // readers of cacheDir see the rewritten form.
    const std::string temp = session->data().tempDir;
    const int temp_made = KX_dir_make_recursive(temp.c_str(), 0700);
    if (temp_made != 0) {
        UpdateLogDirectoryFailure(session->log, temp_made, temp, temp_made);
        return temp_made;
    }
    KX_string cache = session->settings.text(&UpdateData::cacheDir);
    UpdcomPathUtilsReplaceToSep(&cache, '/');
    session->settings.set_text(&UpdateData::cacheDir, cache);
    const int cache_made = KX_dir_make_recursive(cache.c_str(), 0755);
    if (cache_made != 0) {
        UpdateLogDirectoryFailure(session->log, cache_made, cache.str(), cache_made);
        return cache_made;
    }
    return UPDATE_OK;
}

// Compares the fetched master index with the local one.
int compare_master(UpdateSession* session, const KX_string& fetched) {
    const UpdateData& data = session->data();
    KX_string local;
    // The local master index is localMasterFile when it is set, otherwise installDir merged with
    // masterFile.
    if (!is_empty(data.localMasterFile)) {
        local = KX_string::from(data.localMasterFile);
    } else {
        PathMergeSmart(&local, session->settings.text(&UpdateData::installDir),
                       session->settings.text(&UpdateData::masterFile), KX_string(), KX_string(),
                       KX_string());
    }
    // This tells check_for_files that a later UPDATE_NOTHING_TO_UPDATE came from this comparison
    // and not from another step.
    session->masterCompared = true;
    // Only two different paths whose files UpdcomCheckEqualFiles reports equal by MD5 mean up to
    // date. Otherwise upToDate is cleared, and with checkIfUpdateAvailable the check still stops
    // with UPDATE_NOTHING_TO_UPDATE, so the caller learns only that an update exists.
    if (local != fetched &&
        UpdcomCheckEqualFiles(local.c_str(), fetched.c_str(), UPDCOM_DIGEST_MD5)) {
        session->upToDate = true;
        return UPDATE_NOTHING_TO_UPDATE;
    }
    session->upToDate = false;
    return data.checkIfUpdateAvailable ? UPDATE_NOTHING_TO_UPDATE : UPDATE_OK;
}

// The steps of the session's mode, in order.
int run_steps(UpdateSession* session) {
    const UpdateData& data = session->data();
    // Intranet runs the master step on the intranet servers, then the product-info step. Internet
    // runs master, product file, then product info. A non-zero code stops the chain.
    if (data.intranet) {
        const int master = UpdateCheckMasterStep(
            session, session->settings.text(&UpdateData::intranetServers),
            data.intranetServerOrder);
        if (master != UPDATE_OK) return master;
        return UpdateCheckProductInfoStep(session);
    }
    const int master = UpdateCheckMasterStep(
        session, session->settings.text(&UpdateData::internetServers), data.internetServerOrder);
    if (master != UPDATE_OK) return master;
    const int product = UpdateCheckProductFileStep(session);
    if (product != UPDATE_OK) return product;
    return UpdateCheckProductInfoStep(session);
}

int check_for_files(UpdateSession* session, pugi::xml_document** tree, uint8_t* upToDate) {
    // This writes into the session's copy of the settings, so with forceUpdate the master file is
    // never fetched or compared and the check goes on to the later steps.
    if (session->data().forceUpdate) session->data().skipMasterFile = true;
    const int checked = check_settings(session);
    if (checked != UPDATE_OK) return checked;
    const int prepared = prepare_directories(session);
    if (prepared != UPDATE_OK) return prepared;

    // Cleared before the steps so that a comparison from an earlier check is not taken for this
    // one.
    session->masterCompared = false;
    // Every check starts with an empty module table and an empty temporary cache.
    const int cache_ready = UpdateSessionRestartCache(session);
    if (cache_ready != UPDATE_OK) return cache_ready;
    session->indexTree.reset();
    session->tempNames.clear();
    const int result = run_steps(session);
    // UPDATE_NOTHING_TO_UPDATE after a master comparison is success without a tree, and *upToDate
    // carries the comparison's result. It is false when checkIfUpdateAvailable stopped on
    // differing files. From any other source the code is returned as is.
    if (result == UPDATE_NOTHING_TO_UPDATE && session->masterCompared) {
        session->indexTree.reset();
        *upToDate = session->upToDate ? 1 : 0;
        return UPDATE_OK;
    }
    if (result != UPDATE_OK) {
        session->indexTree.reset();
        return result;
    }
    // The progress record's root path is set only after every step succeeded.
    UpdcomUtilsConvKXstringToTchar(&session->progress.rootPath,
                                   session->settings.text(&UpdateData::productRoot));
    const int finished = UpdateCheckAfterLoad(session);
    if (finished != UPDATE_OK) {
        session->indexTree.reset();
        return finished;
    }
    // A program started by a selfupdate reports the files that the old one updated.
    const char* settings = session->data().selfupdateSettingsFile;
    // Afterwards the tree's ownership moves to the caller, and the session keeps no tree.
    if (settings != nullptr && *settings != '\0') UpdateHelperLoadSelfUpdateSettings(session);
    *tree = session->indexTree.release();
    *upToDate = session->upToDate ? 1 : 0;
    return UPDATE_OK;
}

}  // namespace

int UpdateCheckServerOrder(const UpdateSession* session) {
    return session->data().intranet ? session->data().intranetServerOrder
                                     : session->data().internetServerOrder;
}

int UpdateCheckMasterStep(UpdateSession* session, const KX_string& servers, int order) {
    // With changeServer set, the working lists left by the previous call are kept, so server
    // selection resumes where it stopped. Otherwise they are reloaded from `servers` and
    // peakHandlingServers.
    if (!session->changeServer) {
        session->workServers = servers;
        session->workPeakServers = session->settings.text(&UpdateData::peakHandlingServers);
    }
    bool first = true;
    KX_string fetched;
    for (;;) {
        // On the first pass, with keepServer set and a server already chosen, the current server
        // is tried again. Every later pass chooses the next server, and a selection failure, such
        // as no server left, ends the step with its code.
        if (!(first && session->keepServer && session->servers.HasServer())) {
            const int chosen = UpdateSessionChooseNextServer(session, &session->workServers,
                                                             &session->workPeakServers, order);
            if (chosen != UPDATE_OK) return chosen;
        }
        first = false;
        // With skipMasterFile, the step ends once a server is chosen, without fetching, so
        // masterCompared stays false.
        if (session->data().skipMasterFile) return UPDATE_OK;
        int result = UpdateCheckFetch(session, session->settings.text(&UpdateData::masterFile),
                                      UpdateIndexFileKind::master, &fetched);
        if (result == UPDATE_OK) {
            result = UpdcomCheckFileIntegrityLogged(session->log, fetched.c_str(),
                                                    UPDCOM_FILE_KIND_INDEX);
        }
        // A fetch or integrity failure moves on to the next server and drops keepServer; only
        // cancellation ends the loop early.
        if (result == UPDATE_OK) break;
        if (result == UPDATE_ERR_CANCELLED) return result;
        session->keepServer = false;
    }
    return compare_master(session, fetched);
}

int UpdateCheckForFiles(UpdateSession* session, pugi::xml_document** tree, uint8_t* upToDate) {
    // check_for_files runs inside UpdcomGuardNoMemory, so a failed allocation during the check
    // comes back as that guard's result code.
    const int result =
        UpdcomGuardNoMemory([&] { return check_for_files(session, tree, upToDate); });
    // With nothing to download no install follows, which would otherwise merge the definition
    // files that the plug-in route prepared.
    if (result == UPDATE_OK && *upToDate == 1 &&
        (session->flags & UPDATE_SESSION_MERGE_DEFINITIONS) != 0) {
        UpdateHelperXvdfFilesMerge(session);
    }
    return result;
}

int UpdateSessionCheckForFiles(UpdateSession* session, pugi::xml_document** tree,
                               uint8_t* upToDate) {
    // Initialisation is checked before the arguments. *tree must be null, so a tree the caller
    // still holds is never overwritten.
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (session == nullptr || tree == nullptr || upToDate == nullptr || *tree != nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    // upToDate starts true. It stays true when the master comparison is skipped, because only
    // compare_master changes it.
    session->upToDate = true;
    UpdateSessionClearCounters(session);
    const int result = UpdateCheckForFiles(session, tree, upToDate);
    if (result == UPDATE_OK && session->upToDate) {
        // The cache is committed only after a successful check that is still up to date. If the
        // commit fails, the tree already handed over is freed and nulled, and the commit's code is
        // returned.
        const int cached = UpdateSessionCommitCache(session);
        if (cached != UPDATE_OK) {
            delete *tree;
            *tree = nullptr;
            return cached;
        }
    }
    return result;
}

void UpdateIndexTreeFree(pugi::xml_document** tree) {
    if (tree == nullptr) return;
    // Deleting a null tree does nothing. Nulling the caller's pointer keeps a second call from
    // freeing the same tree.
    delete *tree;
    *tree = nullptr;
}

// Opening, clearing and closing an update session, its progress handler and the session data.
#include "engine/update_session.h"

#include "common/address_family_probe.h"
#include "common/os_checker.h"
#include "common/path_util.h"
#include "common/text_util.h"
#include "engine/update.h"

namespace {

// The engine's progress handler between the download manager and the caller's chunk callback.
int on_chunk(uint32_t bytes, UpdateDownloadClient* client) {
    // The downcast recovers the session that open_session registered as the download manager's
    // client.
    auto* session = static_cast<UpdateSession*>(client);
    // Without a chunk callback the counters are left as they are and 0 is returned.
    if (session == nullptr || session->callbacks.chunk == nullptr) return UPDATE_OK;
    UpdateDownloadProgress& progress = session->progress;
    // fileBytes and totalBytesDone accumulate, while chunkBytes holds only the latest chunk.
    // Chunks of 4096 and then 1000 bytes leave fileBytes at 5096 and chunkBytes at 1000.
    progress.fileBytes += bytes;
    progress.totalBytesDone += bytes;
    progress.chunkBytes = bytes;
    // A non-zero answer from the callback becomes UPDATE_ERR_CANCELLED, logged, and goes back to
    // the download manager.
    return UpdateSessionNotify(session, session->callbacks.chunk);
}

// The directory part of the program's path.
KX_string program_directory(const UpdateData& data) {
    // A null or empty program name leaves programDir empty.
    if (data.programName == nullptr || *data.programName == '\0') return KX_string();
    KX_string directory = KX_string::from(data.programName);
    PathRemoveLast(&directory, '/');
    return directory;
}

// The settings copy is made first because every later step reads session->data() rather than the
// caller's record. On an early return the parts made so far stay in the session, and the caller's
// unique_ptr releases them through their deleters.
int open_session(UpdateSession* session, const UpdateCallbacks& callbacks,
                 const UpdateData& caller) {
    // Only the log callback is required; the others may be null.
    if (callbacks.log == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    session->callbacks = callbacks;
    // Only the pointer is kept; the caller's record is not owned.
    session->callerData = &caller;
    const int copied = session->settings.assign(caller);
    if (copied != UPDATE_OK) return copied;
    UpdateData& data = session->data();
    // The log sink takes its context from the copy, not from the caller's record.
    session->log = UpdateLogSink(callbacks.log, data.logContext);
    session->programDir = program_directory(data);
    // A protocol value outside 0..2 keeps IPv4, as the option layer refuses such values anyway.
    UpdcomIpv6UtilsChooseInternetProtocol(data.internetProtocol,
                                          session->settings.text(&UpdateData::proxyHost),
                                          &session->internetProtocol);

    // Server selection is set up after the protocol choice because it receives the chosen
    // protocol.
    session->servers.Init(&data, session->log, callbacks.server, session->internetProtocol);

    UpdateDownloadManager* manager = nullptr;
    const int opened =
        UpdateDownloadManagerInit(&manager, &data, callbacks.log,
                                  callbacks.chunk != nullptr ? on_chunk : nullptr, session);
    if (opened != UPDATE_OK) return opened;
    // The manager goes into its owning pointer only after a successful init.
    session->downloadManager.reset(manager);

    UpdateArchiveManager* archive = nullptr;
    const int archive_opened = UpdateArchiveManagerInit(&archive, &data, callbacks.log);
    if (archive_opened != UPDATE_OK) return archive_opened;
    session->archiveManager.reset(archive);
    UpdatePatchManager* patch = nullptr;
    const int patch_opened = UpdatePatchManagerInit(&patch, &data, callbacks.log);
    if (patch_opened != UPDATE_OK) return patch_opened;
    session->patchManager.reset(patch);

    // Temporary index names need all five settings to agree: with installMode set, for example,
    // they are off.
    session->useTempNames = data.markDirtyFiles && !data.installMode && !data.copyIndexFiles &&
                            data.tempFileNames && data.versionCheck;
    // mirror is simply the inverse of installMode.
    session->mirror = !data.installMode;

    cache_manager* cache = nullptr;
    // Any non-zero answer from the cache manager's creation is reported as UPDATE_ERR_NO_MEMORY.
    if (cache_manager_create(&cache, callbacks.log, data.logContext) != 0) {
        return UPDATE_ERR_NO_MEMORY;
    }
    session->cacheManager.reset(cache);
    cache_manager_cache_dir_set(cache, session->settings.text(&UpdateData::cacheDir));
    cache_manager_signature_info_check_set(cache, data.signatureInfoCheck);
    return UPDATE_OK;
}

}  // namespace

// After the progress texts are freed, the members' owning pointers release the managers. The cache
// manager's deleter also cleans up first.
UpdateSession::~UpdateSession() { UpdateSessionClearProgress(this); }

void UpdateSessionClearProgress(UpdateSession* session) {
    UpdateDownloadProgress& progress = session->progress;
    // The texts are freed before the record is value-initialised, which would otherwise drop their
    // pointers. The reset also nulls the element.
    UpdcomUtilsTcharFree(&progress.source);
    UpdcomUtilsTcharFree(&progress.destination);
    UpdcomUtilsTcharFree(&progress.rootPath);
    progress = UpdateDownloadProgress{};
}

// Unlike UpdateSessionClearProgress, this keeps the texts and the element.
void UpdateSessionClearCounters(UpdateSession* session) {
    UpdateDownloadProgress& progress = session->progress;
    progress.chunkBytes = 0;
    progress.fileBytes = 0;
    progress.fileSize = 0;
    progress.totalBytesDone = 0;
    progress.totalBytes = 0;
    progress.filesDone = 0;
    progress.filesTotal = 0;
}

void UpdateSessionUseGenericElement(UpdateSession* session) {
    // The reset drops any earlier "genericE", so the new element is the document's only child. The
    // document owns it, and the progress record only points at it.
    session->genericElement.reset();
    session->progress.element = session->genericElement.append_child("genericE");
}

int UpdateSessionCancelled(const UpdateSession* session) {
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_CANCELLED, 31);
    return UPDATE_ERR_CANCELLED;
}

int UpdateSessionNotify(UpdateSession* session, UpdateProgressCallback callback) {
    // The callback receives the progress record and the copy's logContext. Any non-zero answer
    // counts as a cancel.
    if (callback == nullptr) return UPDATE_OK;
    if (callback(&session->progress, session->data().logContext) != 0) {
        return UpdateSessionCancelled(session);
    }
    return UPDATE_OK;
}

int UpdateSessionInit(UpdateSession** session, const UpdateCallbacks* callbacks,
                      const UpdateData* data) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (session == nullptr || callbacks == nullptr || data == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    // The session stays in a unique_ptr until open_session succeeds. On failure it is destroyed,
    // and *session is left as it was.
    return UpdcomGuardNoMemory([&] {
        auto opened = std::make_unique<UpdateSession>();
        const int result = open_session(opened.get(), *callbacks, *data);
        if (result != UPDATE_OK) return result;
        *session = opened.release();
        return UPDATE_OK;
    });
}

int UpdateSessionUninit(UpdateSession** session) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (session == nullptr || *session == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    delete *session;
    *session = nullptr;
    return UPDATE_OK;
}

// A plain clear keeps the current server by passing 1.
int UpdateSessionClear(UpdateSession* session) { return UpdateSessionClearEx(session, 1); }

int UpdateSessionClearEx(UpdateSession* session, int keepServer) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (session == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    UpdateSessionClearProgress(session);
    UpdateSessionResetServerSelection(session);
    session->changeServer = false;
    session->upToDate = true;
    // Only bit 0 of keepServer counts: 3 gives true, 2 gives false.
    session->keepServer = (keepServer & 1) != 0;
    return UPDATE_OK;
}

int UpdateGetSessionData(UpdateSession* session, int kind, void* out) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (session == nullptr || out == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Kinds other than these two leave *out untouched and return 0.
    if (kind == UPDATE_SESSION_DATA_SELFUPDATE_RESULT) {
        *static_cast<int*>(out) = session->selfupdateResult;
    } else if (kind == UPDATE_SESSION_DATA_UPDATED_FILES) {
        auto** list = static_cast<UpdateFileListNode**>(out);
        *list = nullptr;
        // The tail pointer appends in the vector's order. Each node is linked before its text is
        // copied, so on a failure *list still reaches every node made so far.
        UpdateFileListNode** tail = list;
        for (const std::string& name : session->updatedFiles) {
            // Nodes come from UpdcomUtilsMalloc, matching the UpdcomUtilsFree in
            // UpdateFreeSessionData.
            auto* node = static_cast<UpdateFileListNode*>(UpdcomUtilsMalloc(sizeof(UpdateFileListNode)));
            if (node == nullptr) return UPDATE_ERR_NO_MEMORY;
            *node = UpdateFileListNode{nullptr, nullptr};
            *tail = node;
            tail = &node->next;
            if (UpdcomUtilsTcharCopy(&node->text, name.c_str()) != UPDATE_OK) {
                return UPDATE_ERR_NO_MEMORY;
            }
        }
    }
    return UPDATE_OK;
}

int UpdateFreeSessionData(int kind, void* data) {
    // Only the updated-files kind allocates, so other kinds return 0 without touching data.
    if (kind != UPDATE_SESSION_DATA_UPDATED_FILES) return UPDATE_OK;
    auto** list = static_cast<UpdateFileListNode**>(data);
    // An empty list, as UpdateGetSessionData gives when no files were updated, is answered with
    // UPDATE_ERR_INVALID_ARGUMENT.
    if (list == nullptr || *list == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    for (UpdateFileListNode* node = *list; node != nullptr;) {
        // The next pointer is read before the node is freed.
        UpdateFileListNode* next = node->next;
        UpdcomUtilsTcharFree(&node->text);
        UpdcomUtilsFree(node);
        node = next;
    }
    *list = nullptr;
    return UPDATE_OK;
}

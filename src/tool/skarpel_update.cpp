// The product cycle: session, check, info-file copy, marking, download and install.
#include "tool/skarpel_update.h"

#include <string>

#include "base/kx_dynarray.h"
#include "engine/update.h"
#include "logging/log_calls.h"
#include "tool/skarpel_bundle_files.h"
#include "tool/skarpel_data.h"
#include "tool/skarpel_directories.h"
#include "tool/skarpel_mark.h"

namespace {

constexpr int kLevelInfo = 2;
constexpr int kLevelError = 5;
constexpr int kMessageUpdated = 2002;
constexpr int kMessageNothingDirty = 2003;
constexpr int kMessageCheckFailed = 2022;
constexpr int kMessageSessionFailed = 2023;

// Engine results the cycle acts on.
constexpr int kEngineServerDropped = 561;   // a digest failed; the check starts again
constexpr int kEngineChildFailed = 565;     // a program the engine started failed
constexpr int kEngineSelfupdateExit = 571;  // the selfupdate process asks for its exit status

bool errors_collected(const SkarpelData* data) {
    return data->errorLogs != nullptr && KX_dynarray_count_get(data->errorLogs.get()) > 0;
}

void log_code(int level, int code, int message) {
    const std::string text = std::to_string(code);
    Log1(nullptr, 0, level, code, message, text.c_str());
}

// Marks everything dirty so that the engine installs every file of the index, then puts the
// tool's own files beside them in the staging directory.
int install_files(SkarpelData* data, UpdateSession* session) {
    int result = SkarpelMarkPrivateDirtyFiles(data);
    if (result != 0) return result;
    if (SkarpelProcessIdxFiles(data) != 0) return SKARPEL_OUTCOME_STEP_FAILED;
    result = SkarpelInfoFileInstall(data);
    if (result != 0) return result;
    pugi::xml_document* tree = data->indexTree.get();
    return UpdateSessionInstallFiles(session, tree);
}

// Fetches the index tree into the run context. SKARPEL_OUTCOME_SESSION_FAILED on failure, logged.
int check_for_files(SkarpelData* data, UpdateSession* session) {
    data->indexTree.reset();
    pugi::xml_document* tree = nullptr;
    uint8_t up_to_date = 0;
    const int result = UpdateSessionCheckForFiles(session, &tree, &up_to_date);
    data->indexTree.reset(tree);
    if (result == 0) return 0;
    if (!errors_collected(data)) log_code(kLevelError, result, kMessageCheckFailed);
    return SKARPEL_OUTCOME_SESSION_FAILED;
}

int download_files(SkarpelData* data, UpdateSession* session) {
    if (data->showProgress) SkarpelCallbacksSetProgress(&data->progress);
    const int result = UpdateSessionDownloadFiles(session, data->indexTree.get());
    if (data->showProgress) SkarpelCallbacksUnsetProgress(&data->progress);
    return result;
}

// One product cycle. A digest failure during the downloads makes the engine drop that server;
// the cycle then starts again from the check, which chooses among the servers left.
int update_product(SkarpelData* data, UpdateSession* session) {
    for (;;) {
        int result = check_for_files(data, session);
        if (result != 0) return result;
        if (SkarpelInfoFileDownload(data, session) != 0) return SKARPEL_OUTCOME_STEP_FAILED;
        if (SkarpelMarkDirtyFiles(data) != 0) return SKARPEL_OUTCOME_STEP_FAILED;
        if (data->nothingDirty) {
            result = install_files(data, session);
            return result != 0 ? result : SKARPEL_OUTCOME_NOTHING_DIRTY;
        }
        result = download_files(data, session);
        if (result == 0) return install_files(data, session);
        if (result != kEngineServerDropped) return SKARPEL_OUTCOME_SESSION_FAILED;
    }
}

}  // namespace

int SkarpelUpdate(UpdateCallbacks* callbacks, SkarpelData* data) {
    UpdateSession* session = nullptr;
    const int opened = UpdateSessionInit(&session, callbacks, &data->update);
    if (opened != 0) {
        log_code(kLevelError, opened, kMessageSessionFailed);
        return SKARPEL_OUTCOME_SESSION_FAILED;
    }
    int result = update_product(data, session);
    switch (result) {
        case SKARPEL_OUTCOME_UPDATED:
        case SKARPEL_OUTCOME_NOTHING_DIRTY:
            SkarpelCleanDirectories(data, SKARPEL_CLEAN_BACKUP);
            Log0(nullptr, 0, kLevelInfo, 0,
                 result == SKARPEL_OUTCOME_UPDATED ? kMessageUpdated : kMessageNothingDirty);
            UpdateSessionClear(session);
            break;
        case SKARPEL_OUTCOME_SESSION_FAILED:
            break;
        case kEngineChildFailed:
            result = SKARPEL_OUTCOME_CHILD_FAILED;
            break;
        case kEngineSelfupdateExit:
            UpdateGetSessionData(session, UPDATE_SESSION_DATA_SELFUPDATE_RESULT,
                                 &data->selfupdateResult);
            result = SKARPEL_OUTCOME_SELFUPDATE_EXIT;
            break;
        default:
            UpdateSessionClear(session);
            break;
    }
    UpdateSessionUninit(&session);
    return result;
}

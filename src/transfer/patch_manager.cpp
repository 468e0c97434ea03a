// The patch manager's front: makes the back end at the first call whose delta it recognises.
#include "transfer/patch_manager.h"

#include <memory>

#include "common/path_util.h"
#include "common/update_log_sink.h"

namespace {

// Releases the back end through its own Uninit, because this file sees only a declaration of its
// type and cannot delete it directly.
struct ZdeltaRelease {
    void operator()(UpdatePatchManagerZdelta* backend) const noexcept {
        UpdatePatchManagerZdeltaUninit(&backend);
    }
};

}  // namespace

struct UpdatePatchManager {
    // Reads data->logContext at once, so `data` must not be null; Init checks that before
    // constructing.
    UpdatePatchManager(const UpdateData* data, UpdateLogCallback callback)
        : settings(data), log_callback(callback), log(callback, data->logContext) {}

    const UpdateData* settings;
    // Kept apart from `log` because the back end's Init takes the raw callback, while `log` serves
    // the front's own message 54.
    UpdateLogCallback log_callback;
    UpdateLogSink log;
    std::unique_ptr<UpdatePatchManagerZdelta, ZdeltaRelease> zdelta;  // none until the first use
};

int UpdatePatchManagerInit(UpdatePatchManager** out, const UpdateData* settings,
                           UpdateLogCallback log) {
    if (out == nullptr || settings == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] {
        *out = std::make_unique<UpdatePatchManager>(settings, log).release();
        return UPDATE_OK;
    });
}

int UpdatePatchManagerUncompress(UpdatePatchManager* manager, const KX_string& reference,
                                 const KX_string& target, const KX_string& delta) {
    if (manager == nullptr || reference.empty() || target.empty() || delta.empty()) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    if (!manager->zdelta) {
        // "x.delta" on the first call makes the back end; "x.zip" gives 554 and leaves zdelta
        // empty, so a later call with a matching name can still make it.
        if (!PathCheckExt(delta, "delta")) {
            manager->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_PATCH_KIND, 54);
            return UPDATE_ERR_PATCH_KIND;
        }
        UpdatePatchManagerZdelta* made = nullptr;
        const int status =
            UpdatePatchManagerZdeltaInit(&made, manager->settings, manager->log_callback);
        // A failed Init leaves zdelta empty, so the next call tries again.
        if (status != UPDATE_OK) return status;
        manager->zdelta.reset(made);
    }
    return UpdatePatchManagerZdeltaUncompress(manager->zdelta.get(), reference, target, delta);
}

int UpdatePatchManagerUninit(UpdatePatchManager** manager) {
    if (manager == nullptr || *manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Owning the pointer here runs the destructor, which releases zdelta through ZdeltaRelease.
    std::unique_ptr<UpdatePatchManager> owned(*manager);
    *manager = nullptr;
    return UPDATE_OK;
}

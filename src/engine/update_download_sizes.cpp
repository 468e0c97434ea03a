// How much a download run will fetch, for the progress callbacks.
#include <cstdlib>
#include <string_view>

#include "engine/update_download.h"
#include "engine/update_index_values.h"
#include "engine/update_session.h"

namespace {

// When patches are on and the FILE is dirty, each dirty DELTA adds its FILESIZE and one file. If
// any DELTA was counted, the FILE's ZIPSIZE is left out. With dirty DELTAs of 100 and 40, the
// totals grow by 140 bytes and 2 files. A dirty DELTA without FILESIZE fails with
// UPDATE_ERR_SIZE_DELTA.
int sum_file(UpdateSession* session, pugi::xml_node file) {
    UpdateDownloadProgress& progress = session->progress;
    bool patched = false;
    if (UpdatePatchesOn(session->data()) && UpdateIndexIsDirty(file)) {
        const auto count_delta = [&](pugi::xml_node delta) {
            if (!UpdateIndexIsDirty(delta)) return UPDATE_OK;
            if (!delta.child("FILESIZE")) return session->log.Fail(UPDATE_ERR_SIZE_DELTA, 58);
            progress.totalBytes += UpdateIndexSizeValue(delta, "FILESIZE");
            progress.filesTotal += 1;
            patched = true;
            return UPDATE_OK;
        };
        const int counted = UpdateIndexForEachChild(session->log, file, "DELTA",
                                                    UPDATE_ERR_SIZE_DELTA, 58, count_delta);
        if (counted != UPDATE_OK) return counted;
    }
    // A clean FILE adds nothing, whatever its DELTAs.
    if (!UpdateIndexIsDirty(file)) return UPDATE_OK;
    // A dirty FILE needs ZIPSIZE even when patches were counted, since it may still be fetched in
    // full.
    if (!file.child("ZIPSIZE")) return session->log.Fail(UPDATE_ERR_SIZE_FILE, 49);
    if (!patched) {
        progress.totalBytes += UpdateIndexSizeValue(file, "ZIPSIZE");
        progress.filesTotal += 1;
    }
    return UPDATE_OK;
}

}  // namespace

// A null root fails with UPDATE_ERR_SIZE_TREE; otherwise the walk goes MODULE by MODULE and FILE
// by FILE, and each level stops at its first error.
int UpdateDldSumSizes(UpdateSession* session, pugi::xml_node root) {
    if (!root) return session->log.Fail(UPDATE_ERR_SIZE_TREE, 48);
    const auto sum_module = [&](pugi::xml_node module) {
        return UpdateIndexForEachChild(
            session->log, module, "FILE", UPDATE_ERR_SIZE_FILE, 49,
            [&](pugi::xml_node file) { return sum_file(session, file); });
    };
    return UpdateIndexForEachChild(session->log, root, "MODULE", UPDATE_ERR_SIZE_TREE, 48,
                                   sum_module);
}

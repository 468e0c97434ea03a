// How much a download run will fetch, for the progress callbacks.
#include <cstdlib>
#include <string_view>

#include "engine/update_download.h"
#include "engine/update_index_values.h"
#include "engine/update_session.h"

namespace {

int fail(const UpdateSession* session, int code, int message) {
    session->log.log(UPDATE_LOG_ERROR, code, message);
    return code;
}

int sum_file(UpdateSession* session, pugi::xml_node file) {
    UpdateDownloadProgress& progress = session->progress;
    bool patched = false;
    if (UpdatePatchesOn(session->data()) && UpdateIndexIsDirty(file)) {
        for (pugi::xml_node child : file.children()) {
            if (child.type() != pugi::node_element) continue;
            if (*child.name() == '\0') return fail(session, UPDATE_ERR_SIZE_DELTA, 58);
            if (std::string_view(child.name()) != "DELTA" || !UpdateIndexIsDirty(child)) continue;
            if (!child.child("FILESIZE")) return fail(session, UPDATE_ERR_SIZE_DELTA, 58);
            progress.totalBytes += UpdateIndexSizeValue(child, "FILESIZE");
            progress.filesTotal += 1;
            patched = true;
        }
    }
    if (!UpdateIndexIsDirty(file)) return UPDATE_OK;
    if (!file.child("ZIPSIZE")) return fail(session, UPDATE_ERR_SIZE_FILE, 49);
    if (!patched) {
        progress.totalBytes += UpdateIndexSizeValue(file, "ZIPSIZE");
        progress.filesTotal += 1;
    }
    return UPDATE_OK;
}

}  // namespace

int UpdateDldSumSizes(UpdateSession* session, pugi::xml_node root) {
    if (!root) return fail(session, UPDATE_ERR_SIZE_TREE, 48);
    for (pugi::xml_node module : root.children()) {
        if (module.type() != pugi::node_element) continue;
        if (*module.name() == '\0') return fail(session, UPDATE_ERR_SIZE_TREE, 48);
        if (std::string_view(module.name()) != "MODULE") continue;
        for (pugi::xml_node child : module.children()) {
            if (child.type() != pugi::node_element) continue;
            if (*child.name() == '\0') return fail(session, UPDATE_ERR_SIZE_FILE, 49);
            if (std::string_view(child.name()) != "FILE") continue;
            const int summed = sum_file(session, child);
            if (summed != UPDATE_OK) return summed;
        }
    }
    return UPDATE_OK;
}

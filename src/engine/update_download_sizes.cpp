// How much a download run will fetch, for the progress callbacks.
#include <cstdlib>
#include <string_view>

#include "engine/update_download.h"
#include "engine/update_session.h"

namespace {

// A decimal size text; anything that is not a number counts as 0.
uint32_t size_value(pugi::xml_node element, const char* child) {
    const char* text = element.child(child).attribute("value").value();
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0' ? static_cast<uint32_t>(value) : 0;
}

bool is_dirty(pugi::xml_node element) {
    return std::string_view(element.attribute("isDirty").value()) == "true";
}

int fail(const UpdateSession* session, int code, int message) {
    session->log.log(UPDATE_LOG_ERROR, code, message);
    return code;
}

// Patches are used only in install mode with delta updates on.
bool patches_on(const UpdateSession* session) {
    return session->data().deltaUpdate && session->data().installMode;
}

int sum_file(UpdateSession* session, pugi::xml_node file) {
    UpdateDownloadProgress& progress = session->progress;
    bool patched = false;
    if (patches_on(session) && is_dirty(file)) {
        for (pugi::xml_node child : file.children()) {
            if (child.type() != pugi::node_element) continue;
            if (*child.name() == '\0') return fail(session, UPDATE_ERR_SIZE_DELTA, 58);
            if (std::string_view(child.name()) != "DELTA" || !is_dirty(child)) continue;
            if (!child.child("FILESIZE")) return fail(session, UPDATE_ERR_SIZE_DELTA, 58);
            progress.totalBytes += size_value(child, "FILESIZE");
            progress.filesTotal += 1;
            patched = true;
        }
    }
    if (!is_dirty(file)) return UPDATE_OK;
    if (!file.child("ZIPSIZE")) return fail(session, UPDATE_ERR_SIZE_FILE, 49);
    if (!patched) {
        progress.totalBytes += size_value(file, "ZIPSIZE");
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

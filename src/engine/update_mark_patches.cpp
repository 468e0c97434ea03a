// Which DELTA elements apply to the files that are there.
#include <string_view>

#include "common/digest_index.h"
#include "common/path_util.h"
#include "common/text_util.h"
#include "engine/update_index_values.h"
#include "engine/update_mark.h"
#include "engine/update_mark_digest.h"
#include "engine/update_session.h"

namespace {

int fail(const UpdateSession* session, int code, int message) {
    session->log.log(UPDATE_LOG_ERROR, code, message);
    return code;
}

// The directory of a module's files: its DESTINATION (install mode) or %INSTALL_DIR% with its
// SOURCE (mirror mode). *usable is false when its macros cannot all be expanded.
int module_directory(UpdateSession* session, pugi::xml_node module, KX_string* directory,
                     bool* usable) {
    const char* name = module.attribute("NAME").value();
    KX_string path;
    if (session->data().installMode) {
        const char* destination = UpdateIndexValue(module, "DESTINATION");
        if (destination == nullptr) return fail(session, UPDATE_ERR_MODULE_UNNAMED_ELEMENT, 34);
        path = KX_string::from(destination);
    } else {
        const char* source = UpdateIndexValue(module, "SOURCE");
        if (source == nullptr) return fail(session, UPDATE_ERR_MODULE_UNNAMED_ELEMENT, 34);
        PathMergeSmart(&path, KX_string::from("%INSTALL_DIR%"), KX_string::from(source),
                       KX_string(), KX_string(), KX_string());
    }
    bool unresolved = false;
    const int expanded = UpdateDestinationDirectory(session, name, path.c_str(), directory,
                                                        &unresolved);
    *usable = expanded == UPDATE_OK && !unresolved;
    return UPDATE_OK;
}

int mark_file(UpdateSession* session, pugi::xml_node file, const KX_string& directory,
              bool usable) {
    const bool install_mode = session->data().installMode;
    const char* file_name = UpdateIndexValue(file, "NAME");
    if (file_name == nullptr) return fail(session, UPDATE_ERR_MARK_FILE_NO_NAME, 63);
    bool dirty = install_mode && usable &&
                 std::string_view(file.attribute("isDirty").value()) == "true";
    bool applies = false;
    for (pugi::xml_node delta : file.children()) {
        if (delta.type() != pugi::node_element) continue;
        if (*delta.name() == '\0') return fail(session, UPDATE_ERR_MARK_FILE_UNNAMED_ELEMENT, 62);
        if (std::string_view(delta.name()) != "DELTA") continue;
        const char* delta_name = UpdateIndexValue(delta, "NAME");
        if (delta_name == nullptr) return fail(session, UPDATE_ERR_MARK_FILE_NO_NAME, 63);
        if (!applies && (dirty || !install_mode)) {
            KX_string path;
            if (install_mode) {
                KX_string last = KX_string::from(file_name);
                UpdcomUtilsPathGetLast(&last, '/');
                PathMergeSmart(&path, directory, last, KX_string(), KX_string(), KX_string());
                applies = CheckFileMd5(delta, path.c_str(), UPDCOM_DIGEST_KIND_OLDFILE) == 0;
            } else {
                PathMergeSmart(&path, directory, KX_string::from(delta_name), KX_string(),
                               KX_string(), KX_string());
                applies = CheckFileMd5(delta, path.c_str(), UPDCOM_DIGEST_KIND_FILE) != 0;
            }
        }
        pugi::xml_attribute flag = delta.attribute("isDirty");
        if (!flag) flag = delta.append_attribute("isDirty");
        flag.set_value(applies ? "true" : "false");
    }
    return UPDATE_OK;
}

}  // namespace

int UpdateMarkPatchFiles(UpdateSession* session, pugi::xml_node root) {
    if (!root) return fail(session, UPDATE_ERR_MARK_TREE, 35);
    for (pugi::xml_node module : root.children()) {
        if (module.type() != pugi::node_element) continue;
        if (*module.name() == '\0') return fail(session, UPDATE_ERR_MARK_TREE, 35);
        if (std::string_view(module.name()) != "MODULE") continue;
        KX_string directory;
        bool usable = true;
        const int found = module_directory(session, module, &directory, &usable);
        if (found != UPDATE_OK) return found;
        for (pugi::xml_node file : module.children("FILE")) {
            const int marked = mark_file(session, file, directory, usable);
            if (marked != UPDATE_OK) return marked;
        }
    }
    return UPDATE_OK;
}

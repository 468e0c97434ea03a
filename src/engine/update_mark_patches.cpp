// Which DELTA elements apply to the files that are there.
#include <string_view>

#include "common/digest_index.h"
#include "common/path_util.h"
#include "common/text_util.h"
#include "engine/update_index_values.h"
#include "engine/update_mark.h"
#include "engine/update_mark_digest.h"
#include "engine/update_mark_module.h"
#include "engine/update_session.h"

namespace {

// The directory of a module's files: its DESTINATION (install mode) or %INSTALL_DIR% with its
// SOURCE (mirror mode). *usable is false when its macros cannot all be expanded.
int module_directory(UpdateSession* session, pugi::xml_node module, KX_string* directory,
                     bool* usable) {
    const char* name = module.attribute("NAME").value();
    KX_string path;
    if (session->data().installMode) {
        const char* destination = UpdateIndexValue(module, "DESTINATION");
        if (destination == nullptr) return session->log.Fail(UPDATE_ERR_MODULE_UNNAMED_ELEMENT, 34);
        path = KX_string::from(destination);
    } else {
        const char* source = UpdateIndexValue(module, "SOURCE");
        if (source == nullptr) return session->log.Fail(UPDATE_ERR_MODULE_UNNAMED_ELEMENT, 34);
        PathMergeSmart(&path, KX_string::from("%INSTALL_DIR%"), KX_string::from(source),
                       KX_string(), KX_string(), KX_string());
    }
    // Expansion failures are not returned: they only clear *usable, so the module's DELTA elements
    // are still visited and, in install mode, all marked false.
    bool unresolved = false;
    const int expanded =
        UpdateDestinationDirectory(session, name, path.c_str(), directory, &unresolved);
    *usable = expanded == UPDATE_OK && !unresolved;
    return UPDATE_OK;
}

int mark_file(UpdateSession* session, pugi::xml_node file, const KX_string& directory,
              bool usable) {
    const bool install_mode = session->data().installMode;
    const char* file_name = UpdateIndexValue(file, "NAME");
    if (file_name == nullptr) return session->log.Fail(UPDATE_ERR_MARK_FILE_NO_NAME, 63);
    // Install mode looks at the installed file only when the directory is usable and the FILE was
    // already marked dirty; mirror mode checks DELTA elements regardless of these.
    bool dirty = install_mode && usable &&
                 std::string_view(file.attribute("isDirty").value()) == "true";
    bool applies = false;
    const auto mark_delta = [&](pugi::xml_node delta) {
        const char* delta_name = UpdateIndexValue(delta, "NAME");
        if (delta_name == nullptr) return session->log.Fail(UPDATE_ERR_MARK_FILE_NO_NAME, 63);
        // applies is shared by all DELTA elements of one file, so once one applies the later ones
        // are not checked and are marked false. Example: if the second of three deltas passes,
        // they end as false, true, false even when the third would also pass.
        if (!applies && (dirty || !install_mode)) {
            KX_string path;
            if (install_mode) {
                // The installed copy is the module directory joined with the last '/' component of
                // the FILE NAME; a delta applies when the OLDFILE digest check of that copy
                // returns 0.
                KX_string last = KX_string::from(file_name);
                UpdcomUtilsPathGetLast(&last, '/');
                PathMergeSmart(&path, directory, last, KX_string(), KX_string(), KX_string());
                applies = CheckFileMd5(delta, path.c_str(), UPDCOM_DIGEST_KIND_OLDFILE) == 0;
            } else {
                // Mirror mode checks the mirrored patch file itself, named by the DELTA, and marks
                // it when the FILE digest check returns nonzero.
                PathMergeSmart(&path, directory, KX_string::from(delta_name), KX_string(),
                               KX_string(), KX_string());
                applies = CheckFileMd5(delta, path.c_str(), UPDCOM_DIGEST_KIND_FILE) != 0;
            }
        }
        // Each named DELTA gets an explicit value, replacing whatever UpdateMarkDefaultFiles
        // wrote.
        UpdateMarkSetFlag(delta, "isDirty", applies);
        return UPDATE_OK;
    };
    return UpdateIndexForEachChild(session->log, file, "DELTA",
                                   UPDATE_ERR_MARK_FILE_UNNAMED_ELEMENT, 62, mark_delta);
}

}  // namespace

// Resolves each MODULE's directory once and marks its FILE elements against it; the first non-OK
// code from the directory or a file ends that module and is returned.
int UpdateMarkPatchFiles(UpdateSession* session, pugi::xml_node root) {
    if (!root) return session->log.Fail(UPDATE_ERR_MARK_TREE, 35);
    const auto mark_module = [&](pugi::xml_node module) {
        KX_string directory;
        bool usable = true;
        const int found = module_directory(session, module, &directory, &usable);
        if (found != UPDATE_OK) return found;
        for (pugi::xml_node file : module.children("FILE")) {
            const int marked = mark_file(session, file, directory, usable);
            if (marked != UPDATE_OK) return marked;
        }
        return UPDATE_OK;
    };
    return UpdateIndexForEachChild(session->log, root, "MODULE", UPDATE_ERR_MARK_TREE, 35,
                                   mark_module);
}

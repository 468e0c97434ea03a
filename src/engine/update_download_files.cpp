// Downloading every dirty file of the index tree, with the patch route where a patch applies.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/digest_index.h"
#include "common/path_util.h"
#include "common/text_util.h"
#include "engine/update.h"
#include "engine/update_download.h"
#include "engine/update_index_values.h"
#include "engine/update_download_fetch.h"
#include "engine/update_macro.h"
#include "engine/update_mark.h"
#include "engine/update_mark_digest.h"
#include "engine/update_session.h"
#include "transfer/patch_manager.h"

namespace {

// The full file replaces the patch in the accounting.
void count_full_file(UpdateSession* session, pugi::xml_node file) {
    // Adds the FILE's ZIPSIZE and one file to the planned totals.
    session->progress.totalBytes += UpdateIndexSizeValue(file, "ZIPSIZE");
    session->progress.filesTotal += 1;
}

// Rebuilds the FILE from the fetched patch and the installed file in `target_dir`.
int apply_patch(UpdateSession* session, pugi::xml_node file, pugi::xml_node delta,
                const KX_string& source, const KX_string& target_dir) {
    // The FILE must have FILESIZE and NAME before any patch work starts; otherwise
    // UPDATE_ERR_DELTA.
    const char* file_name = UpdateIndexValue(file, "NAME");
    if (!file.child("FILESIZE") || file_name == nullptr) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_DELTA, 64);
        return UPDATE_ERR_DELTA;
    }
    KX_string rebuilt;
    // The rebuilt file lies at tempDir/productRoot/source/NAME, with no archive extension.
    PathMergeSmart(&rebuilt, session->settings.text(&UpdateData::tempDir),
                   session->settings.text(&UpdateData::productRoot), source,
                   KX_string::from(file_name), KX_string());
    struct stat info {};
    // A rebuilt file that already has the right size and digest, e.g. from an earlier run, is
    // accepted without fetching or applying anything more.
    if (::stat(rebuilt.c_str(), &info) == 0 &&
        static_cast<uint64_t>(info.st_size) == UpdateIndexSizeValue(file, "FILESIZE") &&
        CheckFileMd5(file, rebuilt.c_str(), UPDCOM_DIGEST_KIND_FILE) == UPDATE_OK) {
        return UPDATE_OK;
    }
    const char* delta_name = UpdateIndexValue(delta, "NAME");
    if (delta_name == nullptr) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_PATCH_NAMES, 61);
        return UPDATE_ERR_PATCH_NAMES;
    }
    KX_string installed_name = KX_string::from(file_name);
    // Only the last component of NAME is kept; the installed file is looked for directly in
    // target_dir.
    UpdcomUtilsPathGetLast(&installed_name, '/');
    KX_string old_file;
    PathMergeSmart(&old_file, target_dir, installed_name, KX_string(), KX_string(), KX_string());
    UpdateDldPaths patch;
    // The same path rule as the fetch with patch set, so patch.local names the DELTA just
    // downloaded.
    const int named = UpdateDldElementPaths(session, delta, source, true, &patch);
    if (named != UPDATE_OK) return named;

    session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 59,
                     {patch.local.c_str(), old_file.c_str(), rebuilt.c_str()});
    const int patched =
        UpdatePatchManagerUncompress(session->patchManager.get(), old_file, rebuilt, patch.local);
    if (patched != UPDATE_OK) return patched;
    const int compared = CheckFileMd5(file, rebuilt.c_str(), UPDCOM_DIGEST_KIND_FILE);
    if (compared != UPDATE_OK) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_FILE_DIGEST, 30, {rebuilt.c_str()});
        // Only the rebuilt file is removed; the downloaded patch stays.
        std::remove(rebuilt.c_str());
        return compared;
    }
    // A program rebuilt from a patch is checked like a downloaded one.
    if (session->data().signatureCheck) {
        const int signature = UpdateDldCheckProgramSignature(session, rebuilt);
        if (signature != UPDATE_OK) std::remove(rebuilt.c_str());
        // The signature result is returned either way; a rejected rebuilt file is removed first.
        return signature;
    }
    return UPDATE_OK;
}

// Tries the first applicable patch of a dirty FILE. *produced tells whether the file was rebuilt.
int patch_route(UpdateSession* session, pugi::xml_node file, const KX_string& source,
                const KX_string& target_dir, bool unresolved, bool* produced) {
    *produced = false;
    // Only the first dirty DELTA is used. Other named children are skipped, and an element child
    // with an empty name fails the route.
    pugi::xml_node delta;
    for (pugi::xml_node child : file.children()) {
        if (child.type() != pugi::node_element) continue;
        if (*child.name() == '\0') {
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_PATCH_UNNAMED_ELEMENT, 60);
            return UPDATE_ERR_PATCH_UNNAMED_ELEMENT;
        }
        if (std::string_view(child.name()) == "DELTA" && UpdateIndexIsDirty(child)) {
            delta = child;
            break;
        }
    }
    // Without a dirty DELTA, produced stays false and the caller fetches the full file.
    if (!delta) return UPDATE_OK;
    // With no resolved destination there is no installed file to patch. The accounting swaps the
    // patch for the full file: with ZIPSIZE 900 and DELTA FILESIZE 120, totalBytes grows by 780
    // and filesTotal is unchanged.
    if (unresolved) {
        count_full_file(session, file);
        session->progress.totalBytes -= UpdateIndexSizeValue(delta, "FILESIZE");
        session->progress.filesTotal -= 1;
        return UPDATE_OK;
    }
    int result = UpdateDldFetchElement(session, delta, source, true);
    if (result == UPDATE_OK) result = apply_patch(session, file, delta, source, target_dir);
    // On a failed fetch or rebuild the full file is added to the totals, but the DELTA's counts
    // are kept. The caller then fetches the full file unless the code is UPDATE_ERR_CANCELLED.
    if (result != UPDATE_OK) {
        count_full_file(session, file);
        return result;
    }
    *produced = true;
    return UPDATE_OK;
}

// The DESTINATION path of an element, expanded and confined to the install directories.
int destination_dir(UpdateSession* session, const char* module, const char* value,
                    KX_string* directory, bool* unresolved) {
    KX_string path;
    const int expanded = UpdateDestinationDirectory(session, module, value, &path, unresolved);
    // UPDATE_ERR_UNDEFINED_VARIABLE is not a failure here: the unresolved path is stored as it is
    // and skips the install-path check.
    if (expanded != UPDATE_OK && expanded != UPDATE_ERR_UNDEFINED_VARIABLE) return expanded;
    // A resolved path outside the allowed install directories fails with
    // UPDATE_ERR_DOWNLOAD_MODULE_PATHS, logging the raw value and installDir.
    if (expanded == UPDATE_OK && !UpdateInstallPathAllowed(session, path)) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_DOWNLOAD_MODULE_PATHS, 5,
                         {value, session->data().installDir});
        return UPDATE_ERR_DOWNLOAD_MODULE_PATHS;
    }
    *directory = path;
    return UPDATE_OK;
}

int download_module(UpdateSession* session, pugi::xml_node module) {
    // The module's NAME is an attribute, unlike SOURCE and DESTINATION, which are read as index
    // values.
    const char* name = module.attribute("NAME").as_string(nullptr);
    if (name == nullptr) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_DOWNLOAD_MODULE, 50);
        return UPDATE_ERR_DOWNLOAD_MODULE;
    }
    const char* source = UpdateIndexValue(module, "SOURCE");
    const char* destination = UpdateIndexValue(module, "DESTINATION");
    const bool install_mode = session->data().installMode;
    // SOURCE is always needed; DESTINATION only in install mode, because only then are
    // destinations resolved.
    if (source == nullptr || (install_mode && destination == nullptr)) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_DOWNLOAD_MODULE_PATHS, 51);
        return UPDATE_ERR_DOWNLOAD_MODULE_PATHS;
    }
    bool unresolved = false;
    KX_string module_dir;
    // Outside install mode module_dir stays empty and no destination is resolved.
    if (install_mode) {
        const int made = destination_dir(session, name, destination, &module_dir, &unresolved);
        if (made != UPDATE_OK) return made;
    }
    const KX_string module_source = KX_string::from(source);
    for (pugi::xml_node file : module.children()) {
        if (file.type() != pugi::node_element) continue;
        if (*file.name() == '\0') {
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_DOWNLOAD_MODULE_PATHS, 51);
            return UPDATE_ERR_DOWNLOAD_MODULE_PATHS;
        }
        if (std::string_view(file.name()) != "FILE") continue;
        // Children other than FILE, and FILEs that are not dirty, are skipped; an element child
        // with an empty name stops the module.
        if (!UpdateIndexIsDirty(file)) continue;
        KX_string target_dir = module_dir;
        bool file_unresolved = unresolved;
        const char* own = UpdateIndexValue(file, "DESTINATION");
        // A FILE's own DESTINATION replaces the module's directory only in install mode and only
        // when the module's destination was resolved; it may itself come out unresolved.
        if (install_mode && own != nullptr && !unresolved) {
            const int made = destination_dir(session, name, own, &target_dir, &file_unresolved);
            if (made != UPDATE_OK) return made;
        }
        if (UpdatePatchesOn(session->data())) {
            bool produced = false;
            const int patched =
                patch_route(session, file, module_source, target_dir, file_unresolved, &produced);
            // Patch-route errors other than a cancel fall through to the full download; a rebuilt
            // file skips it.
            if (patched == UPDATE_ERR_CANCELLED) return patched;
            if (produced) continue;
        }
        // The first fetch error ends the module and the whole run.
        const int fetched = UpdateDldFetchElement(session, file, module_source, false);
        if (fetched != UPDATE_OK) return fetched;
    }
    return UPDATE_OK;
}

}  // namespace

int UpdateDldFiles(UpdateSession* session, pugi::xml_document* tree) {
    // An empty document fails with UPDATE_ERR_DOWNLOAD_MODULE; every child element must have a
    // name, and only MODULE elements are downloaded.
    const pugi::xml_node root = tree->document_element();
    if (!root) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_DOWNLOAD_MODULE, 50);
        return UPDATE_ERR_DOWNLOAD_MODULE;
    }
    for (pugi::xml_node module : root.children()) {
        if (module.type() != pugi::node_element) continue;
        if (*module.name() == '\0') {
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_DOWNLOAD_MODULE, 50);
            return UPDATE_ERR_DOWNLOAD_MODULE;
        }
        if (std::string_view(module.name()) != "MODULE") continue;
        const int downloaded = download_module(session, module);
        if (downloaded != UPDATE_OK) return downloaded;
    }
    return UPDATE_OK;
}

// The order matters. The counters are cleared first, then patch files are marked (when patches are
// on), then sizes are summed, so the totals are set before any progress callback of
// UpdateDldFiles.
int UpdateSessionDownloadFiles(UpdateSession* session, pugi::xml_document* tree) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (session == nullptr || tree == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] {
        UpdateSessionClearCounters(session);
        if (UpdatePatchesOn(session->data())) {
            const int marked = UpdateMarkPatchFiles(session, tree->document_element());
            if (marked != UPDATE_OK) return marked;
        }
        const int summed = UpdateDldSumSizes(session, tree->document_element());
        if (summed != UPDATE_OK) return summed;
        return UpdateDldFiles(session, tree);
    });
}

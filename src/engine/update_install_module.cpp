// One module in one phase, and the install of a module's files.
#include <string>
#include <string_view>

#include "common/path_util.h"
#include "common/text_util.h"
#include "common/xml_util.h"
#include "engine/update.h"
#include "engine/update_index_values.h"
#include "engine/update_install.h"
#include "engine/update_install_copy.h"
#include "engine/update_macro.h"
#include "engine/update_mark.h"
#include "engine/update_selfupdate.h"
#include "engine/update_session.h"

namespace {

// A null setting becomes an empty string, which switches the confinement check off.
std::string setting_text(const char* text) { return text != nullptr ? text : ""; }

// Refuses an install directory that the server chose outside the directories the user gave.
bool allowed(UpdateSession* session, const KX_string& directory, const char* value) {
    // Logs message 5 with the rejected value and the configured installDir.
    if (UpdateInstallPathAllowed(session, directory)) return true;
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INSTALL_COPY, 5,
                     {value, session->data().installDir});
    return false;
}

// Per-module paths that install_module computes once and every install_one call of that module
// reads.
struct ModuleDirs {
    const char* name;
    KX_string source;      // SOURCE value
    KX_string sourceDir;   // tempDir/productRoot/SOURCE
    KX_string moduleDir;   // where the files go
};

// A missing NAME fails. The relative path productRoot/SOURCE/NAME must stay inside before anything
// is copied. Mirror copies keep that layout under installDir and add the archive extension to both
// ends. Other copies take only NAME's last component into `target_dir`: NAME "bin/tool" becomes
// target_dir/tool.
int install_one(UpdateSession* session, const ModuleDirs& dirs, pugi::xml_node element,
                const KX_string& target_dir, bool mirror_copy) {
    const char* name = UpdateIndexValue(element, "NAME");
    if (name == nullptr) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INSTALL_FILE_NO_NAME, 128);
        return UPDATE_ERR_INSTALL_FILE_NO_NAME;
    }
    KX_string relative;
    PathMergeSmart(&relative, session->settings.text(&UpdateData::productRoot), dirs.source,
                   KX_string::from(name), KX_string(), KX_string());
    PathCheckLeftSep(&relative, '/', false);
    // A relative path that leaves its root is refused with message 5, naming the file and tempDir.
    if (!UpdcomPathStaysInside(relative)) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INSTALL_COPY, 5,
                         {name, session->data().tempDir});
        return UPDATE_ERR_INSTALL_COPY;
    }
    UpdateInstallCopy copy;
    if (mirror_copy) {
        KX_string extension;
        // The final flag tells the extension computation whether the element is a DELTA.
        UpdcomGenericsComputeArchiveExt(element, session->archiveExt, &extension,
                                        std::string_view(element.name()) == "DELTA");
        KX_string source;
        PathMergeSmart(&source, dirs.sourceDir, KX_string::from(name), KX_string(), KX_string(),
                       extension);
        KX_string target;
        PathMergeSmart(&target, session->settings.text(&UpdateData::installDir), relative,
                       KX_string(), KX_string(), extension);
        copy.source = source.str();
        copy.target = target.str();
    } else {
        KX_string source;
        PathMergeSmart(&source, dirs.sourceDir, KX_string::from(name), KX_string(), KX_string(),
                       KX_string());
        KX_string last = KX_string::from(name);
        UpdcomUtilsPathGetLast(&last, '/');
        KX_string target;
        PathMergeSmart(&target, target_dir, last, KX_string(), KX_string(), KX_string());
        copy.source = source.str();
        copy.target = target.str();
    }
    const char* group = UpdateIndexValue(element, "GROUP");
    const char* protection = UpdateIndexValue(element, "PROTECTION");
    copy.group = group != nullptr ? group : "";
    copy.protection = protection != nullptr ? protection : "";
    // Links planted below the install root must not lead the copy elsewhere.
    copy.confinedTo = mirror_copy ? setting_text(session->data().installDir)
                                  : UpdateInstallRootOf(session, target_dir);
    return UpdateInstallCopyFile(session->log, copy, UPDATE_ERR_INSTALL_COPY);
}

// Walks the module's child elements in order and stops at the first failure. Dirty FILE elements
// are installed. In mirror mode, dirty DELTA grandchildren under any child element are installed
// too. An unnamed child fails with 132. An unnamed grandchild fails with 131, but that is checked
// only in mirror mode.
int install_files(UpdateSession* session, pugi::xml_node module, const ModuleDirs& dirs) {
    const bool mirror = session->mirror;
    for (pugi::xml_node child : module.children()) {
        if (child.type() != pugi::node_element) continue;
        if (*child.name() == '\0') {
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INSTALL_MODULE_UNNAMED_ELEMENT, 132);
            return UPDATE_ERR_INSTALL_MODULE_UNNAMED_ELEMENT;
        }
        if (std::string_view(child.name()) == "FILE" && UpdateIndexIsDirty(child)) {
            KX_string target_dir = dirs.moduleDir;
            const char* own = UpdateIndexValue(child, "DESTINATION");
            // A file's own DESTINATION is honoured only outside mirror mode.
            if (!mirror && own != nullptr) {
                bool unresolved = false;
                KX_string directory;
                const int expanded =
                    UpdateDestinationDirectory(session, dirs.name, own, &directory, &unresolved);
                if (unresolved) {
                    // An unresolved destination is logged (message 178, code OK), and the file
                    // falls back to the module directory instead of failing.
                    session->log.log(UPDATE_LOG_ERROR, UPDATE_OK, 178, {own});
                } else if (expanded != UPDATE_OK) {
                    return expanded;
                } else {
                    // A resolved per-file directory must pass the same allowed-directory check as
                    // the module's directory.
                    if (!allowed(session, directory, own)) return UPDATE_ERR_INSTALL_COPY;
                    target_dir = directory;
                }
            }
            const int installed = install_one(session, dirs, child, target_dir, mirror);
            if (installed != UPDATE_OK) return installed;
        }
        if (!mirror) continue;
        for (pugi::xml_node delta : child.children()) {
            if (delta.type() != pugi::node_element) continue;
            if (*delta.name() == '\0') {
                session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INSTALL_FILE_UNNAMED_ELEMENT, 131);
                return UPDATE_ERR_INSTALL_FILE_UNNAMED_ELEMENT;
            }
            if (std::string_view(delta.name()) != "DELTA" || !UpdateIndexIsDirty(delta)) continue;
            // Deltas are always mirror copies, so `dirs.moduleDir` here serves only as a
            // placeholder argument.
            const int installed = install_one(session, dirs, delta, dirs.moduleDir, true);
            if (installed != UPDATE_OK) return installed;
        }
    }
    return UPDATE_OK;
}

// A module without SOURCE, or without DESTINATION outside mirror mode, has nothing to install and
// returns OK. Mirror mode resolves "%INSTALL_DIR%" instead of the module's DESTINATION.
int install_module(UpdateSession* session, pugi::xml_node module, const char* name,
                   bool selfupdate) {
    if (selfupdate && session->data().skipSelfupdate) return UPDATE_OK;
    const char* source = UpdateIndexValue(module, "SOURCE");
    const char* destination = UpdateIndexValue(module, "DESTINATION");
    const bool mirror = session->mirror;
    if (source == nullptr || (!mirror && destination == nullptr)) return UPDATE_OK;

    ModuleDirs dirs;
    dirs.name = name;
    dirs.source = KX_string::from(source);
    bool unresolved = false;
    const int expanded = UpdateDestinationDirectory(
        session, name, mirror ? "%INSTALL_DIR%" : destination, &dirs.moduleDir, &unresolved);
    if (expanded != UPDATE_OK) return expanded;
    if (!allowed(session, dirs.moduleDir, mirror ? "%INSTALL_DIR%" : destination)) {
        return UPDATE_ERR_INSTALL_COPY;
    }
    // Source directory: tempDir/productRoot/SOURCE. install_one appends each file's NAME to it.
    PathMergeSmart(&dirs.sourceDir, session->settings.text(&UpdateData::tempDir),
                   session->settings.text(&UpdateData::productRoot), dirs.source, KX_string(),
                   KX_string());
    session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 135,
                     {name, dirs.sourceDir.c_str(), dirs.moduleDir.c_str()});
    const int installed = install_files(session, module, dirs);
    if (installed != UPDATE_OK) return installed;
    // A bundle run installs the selfupdate module's files like any others and starts nothing.
    if (!selfupdate || session->data().installSelfupdateAsModule) return UPDATE_OK;
    // Runs only after all of the module's files are installed. Its result becomes the install
    // phase's result, which UpdatePerformUpdate checks for a started selfupdate.
    return UpdateProcessSelfupdate(session, name);
}

}  // namespace

// An index outside the list, or a module lacking isDirtyModule or NAME, fails with 134. A
// non-dirty module returns OK and leaves *selfupdate untouched.
int UpdateProcessModule(UpdateSession* session, int, int index, int phase, bool* selfupdate) {
    if (index < 0 || static_cast<size_t>(index) >= session->installModules.size()) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_MODULE_ELEMENT, 134);
        return UPDATE_ERR_MODULE_ELEMENT;
    }
    const pugi::xml_node module = session->installModules[static_cast<size_t>(index)];
    const pugi::xml_attribute dirty = module.attribute("isDirtyModule");
    const pugi::xml_attribute name = module.attribute("NAME");
    if (!dirty || !name) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_MODULE_ELEMENT, 134);
        return UPDATE_ERR_MODULE_ELEMENT;
    }
    if (std::string_view(dirty.value()) != "true") return UPDATE_OK;
    const std::string_view module_name = name.value();
    const bool is_selfupdate = session->data().installMode &&
                               (module_name == "SELFUPDATE" || module_name == "KXSELFUPDATE");
    // Set in whatever phase is requested, which is how the pre-install loop learns where to stop.
    if (is_selfupdate && selfupdate != nullptr) *selfupdate = true;
    // In the code here, only the install phase does further work. Every other phase returns after
    // the checks above.
    if (phase != UPDATE_PHASE_INSTALL) return UPDATE_OK;
    return install_module(session, module, name.value(), is_selfupdate);
}

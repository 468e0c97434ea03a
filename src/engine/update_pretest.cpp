// The pretest: whether a tree needs one, and running it on a copy of the installation.
#include "engine/update_pretest.h"

#include <string_view>

#include "engine/update.h"
#include "engine/update_index_values.h"
#include "engine/update_install.h"
#include "engine/update_session.h"

namespace {

// The selfupdate module, when installing it starts the new program (which then does the rest).
bool hands_over(const UpdateSession* session, std::string_view name) {
    // Only in install mode and only when selfupdate is not installed as a module. The name must be
    // exactly one of the two.
    return session->data().installMode && !session->data().installSelfupdateAsModule &&
           (name == "SELFUPDATE" || name == "KXSELFUPDATE");
}

int copy_installation(UpdateSession* session) {
    UpdateSettingsCopy& settings = session->settings;
    // installDir is copied first. Each module path P then goes to P/kxupdate_pretest; for example,
    // "/opt/m" goes to "/opt/m/kxupdate_pretest".
    int result = UpdateHelperDirCopyRecursive(session, settings.text(&UpdateData::installDir),
                                              settings.text(&UpdateData::pretestInstallDir));
    for (const UpdcomStringMapElement& entry : settings.module_install_paths().elements) {
        if (result != UPDATE_OK) break;
        KX_string copy = KX_string::from(entry.value.str() + "/" + UPDATE_PRETEST_DIR_NAME);
        result = UpdateHelperDirCopyRecursive(session, entry.value, copy);
    }
    // Any copy failure becomes 577, whatever code the copy returned.
    return result == UPDATE_OK ? UPDATE_OK : UPDATE_ERR_PRETEST_COPY;
}

// One pretest phase over the module list, until a failure or the selfupdate module.
int run_phase(UpdateSession* session, int phase) {
    const int count = static_cast<int>(session->installModules.size());
    for (int i = 0; i < count; ++i) {
        bool selfupdate = false;
        const int result = UpdateProcessModule(session, 0, i, phase, &selfupdate);
        // A module that reports selfupdate ends the phase there with that module's result.
        if (result != UPDATE_OK || selfupdate) return result;
    }
    return UPDATE_OK;
}

int run_pretest(UpdateSession* session, pugi::xml_document* tree, uint8_t* skipped) {
    *skipped = 1;
    if (session->mirror || !UpdateHelperCheckRunPretest(session, tree)) return UPDATE_OK;
    *skipped = 0;
    // The copy is made before the message resource and backup directory are checked, so the copies
    // exist even when those checks fail.
    const int copied = copy_installation(session);
    if (copied != UPDATE_OK) return copied;
    if (session->data().messageResource == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const char* backup = session->data().backupDir;
    if (backup == nullptr || *backup == '\0') {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_NO_BACKUP_DIR, 169);
        return UPDATE_ERR_NO_BACKUP_DIR;
    }
    // The list is rebuilt from every MODULE element, not only the dirty ones. It is cleared again
    // after the phases.
    session->installModules.clear();
    for (pugi::xml_node module : tree->document_element().children("MODULE")) {
        session->installModules.push_back(module);
    }
    if (session->installModules.empty()) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_PRETEST_NO_MODULE_LIST, 162);
        return UPDATE_ERR_PRETEST_NO_MODULE_LIST;
    }
    // Every module runs the prepare phase before any module runs the pretest phase.
    int result = run_phase(session, UPDATE_PHASE_PRETEST_PREPARE);
    if (result == UPDATE_OK) result = run_phase(session, UPDATE_PHASE_PRETEST);
    session->installModules.clear();
    return result;
}

}  // namespace

bool UpdateHelperCheckRunPretest(UpdateSession* session, pugi::xml_document* tree) {
    for (pugi::xml_node module : tree->document_element().children("MODULE")) {
        const pugi::xml_attribute dirty = module.attribute("isDirtyModule");
        const pugi::xml_attribute name = module.attribute("NAME");
        // A module missing either attribute ends the scan with false, even when a later module has
        // a pretest.
        if (!dirty || !name) return false;
        // Only the exact text "true" marks a module as dirty.
        if (std::string_view(dirty.value()) != "true") continue;
        if (hands_over(session, name.value())) return false;
        const char* pretest = UpdateIndexValue(module, "PRETEST");
        if (pretest != nullptr && *pretest != '\0') return true;
    }
    return false;
}

int UpdatePerformRunPretest(UpdateSession* session, pugi::xml_document* tree, uint8_t* skipped) {
    // Running out of memory during the pretest is turned into an error result.
    return UpdcomGuardNoMemory([&] { return run_pretest(session, tree, skipped); });
}

int UpdateSessionRunPretest(UpdateSession* session, pugi::xml_document* tree, uint8_t* skipped) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (session == nullptr || tree == nullptr || skipped == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    return UpdatePerformRunPretest(session, tree, skipped);
}

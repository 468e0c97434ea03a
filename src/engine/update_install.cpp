// The phase driver of the installation and its roll-back.
#include "engine/update_install.h"

#include <string>
#include <string_view>

#include "engine/update.h"
#include "engine/update_definition_merge.h"
#include "engine/update_session.h"

namespace {

// Phase of each roll-back kind.
constexpr int kRollbackPhase[] = {UPDATE_PHASE_PRE_INSTALL, UPDATE_PHASE_POST_INSTALL,
                                  UPDATE_PHASE_UNDO_PRE_INSTALL, UPDATE_PHASE_RESTORE};

// The selfupdate module is recognised only in install mode, under either of its two names.
bool is_selfupdate_module(const UpdateSession* session, std::string_view name) {
    return session->data().installMode && (name == "SELFUPDATE" || name == "KXSELFUPDATE");
}

int count_modules(const UpdateSession* session) {
    return static_cast<int>(session->installModules.size());
}

}  // namespace

// Uses `at`, so an index outside the module list throws instead of reading past it. Modules that
// are not dirty, and a selfupdate module with skipSelfupdate set, are left alone. `kind` chooses
// the phase through kRollbackPhase: 0 pre-install, 1 post-install, 2 undo pre-install, 3 restore.
int UpdateProcessRollbackModule(UpdateSession* session, int reserved, int index, int kind) {
    const pugi::xml_node module = session->installModules.at(static_cast<size_t>(index));
    const pugi::xml_attribute dirty = module.attribute("isDirtyModule");
    const pugi::xml_attribute name = module.attribute("NAME");
    if (!dirty || !name) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_ROLLBACK_MODULE, 127);
        return UPDATE_ERR_ROLLBACK_MODULE;
    }
    if (std::string_view(dirty.value()) != "true") return UPDATE_OK;
    if (is_selfupdate_module(session, name.value()) && session->data().skipSelfupdate) {
        return UPDATE_OK;
    }
    const int result = UpdateProcessModule(session, reserved, index, kRollbackPhase[kind], nullptr);
    // A failed child process passes through unchanged. Any other failure is logged as info
    // (message 121, with name and code) and counted as success, so the roll-back goes on to the
    // remaining modules.
    if (result == UPDATE_OK || result == UPDATE_ERR_CHILD_EXEC) return result;
    const std::string code = std::to_string(result);
    session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 121, {name.value(), code.c_str()});
    return UPDATE_OK;
}

// Replays phases over the modules, up to `last` or over all of them, depending on which stage
// failed. Kind 0 runs post-install from `last` down to 0. Kind 4 restores 0..last and then runs
// post-install over all modules in reverse order. Example with 3 modules and last = 1: restore 0,
// 1, then post-install 2, 1, 0. Kind 1 undoes pre-install from `last` down to 0, runs pre-install
// 0..last again, restores every module, then runs post-install in reverse. Any other kind does
// nothing and returns OK.
int UpdateProcessRollBackModules(UpdateSession* session, int last, int kind) {
    session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 122);
    const int all = count_modules(session);
    // `module_kind` is an index into kRollbackPhase, so it must be 0 to 3. The first non-OK result
    // ends that run and every later one.
    const auto run = [&](int from, int to, int step, int module_kind) {
        for (int i = from; i != to; i += step) {
            const int result = UpdateProcessRollbackModule(session, 0, i, module_kind);
            if (result != UPDATE_OK) return result;
        }
        return static_cast<int>(UPDATE_OK);
    };
    int result = UPDATE_OK;
    switch (kind) {
        case 1:
            result = run(last, -1, -1, 2);
            if (result == UPDATE_OK) result = run(0, last + 1, 1, 0);
            if (result == UPDATE_OK) result = run(0, all, 1, 3);
            if (result == UPDATE_OK) result = run(all - 1, -1, -1, 1);
            break;
        case 4:
            result = run(0, last + 1, 1, 3);
            if (result == UPDATE_OK) result = run(all - 1, -1, -1, 1);
            break;
        case 0:
            result = run(last, -1, -1, 1);
            break;
        default:
            break;
    }
    return result;
}

// Runs each dirty module through the phases. Pre-install goes in list order. Backup and install go
// per module, in list order. Post-install goes in reverse order. Every roll-back sets
// session->rolledBack, so the caller can tell a rolled-back run from a plain failure even when the
// roll-back itself returns OK.
int UpdatePerformUpdate(UpdateSession* session, pugi::xml_document* tree) {
    if (session->data().messageResource == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    if (session->data().backupDir == nullptr || *session->data().backupDir == '\0') {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_NO_BACKUP_DIR, 169);
        return UPDATE_ERR_NO_BACKUP_DIR;
    }
    session->installModules.clear();
    const pugi::xml_node root = tree->document_element();
    // A null root gives an empty child range, so filling the list before the root check is
    // harmless.
    for (pugi::xml_node module : root.children("MODULE")) session->installModules.push_back(module);
    if (!root || session->installModules.empty()) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_NO_MODULE_LIST, 159);
        return UPDATE_ERR_NO_MODULE_LIST;
    }
    const int all = count_modules(session);
    const auto roll_back = [&](int index, int kind) {
        session->rolledBack = true;
        return UpdateProcessRollBackModules(session, index, kind);
    };

    for (int i = 0; i < all; ++i) {
        bool selfupdate = false;
        const int result = UpdateProcessModule(session, 0, i, UPDATE_PHASE_PRE_INSTALL, &selfupdate);
        // A failed child process is returned at once, with no roll-back attempted.
        if (result == UPDATE_ERR_CHILD_EXEC) return result;
        if (result != UPDATE_OK) return roll_back(i, 0);
        // Reaching the selfupdate module ends only the pre-install loop, so later modules get no
        // pre-install. Backup and install still run for every module.
        if (selfupdate) break;
    }
    for (int i = 0; i < all; ++i) {
        int result = UpdateProcessModule(session, 0, i, UPDATE_PHASE_BACKUP, nullptr);
        if (result == UPDATE_ERR_CHILD_EXEC) return result;
        if (result != UPDATE_OK) {
            const int rolled = roll_back(i, 0);
            // The original failure is returned, unless the roll-back itself hit a failed child.
            return rolled == UPDATE_ERR_CHILD_EXEC ? rolled : result;
        }
        result = UpdateProcessModule(session, 0, i, UPDATE_PHASE_INSTALL, nullptr);
        // A started selfupdate returns at once. Post-install is skipped, and installModules is not
        // cleared.
        if (result == UPDATE_SELFUPDATE_STARTED || result == UPDATE_ERR_CHILD_EXEC) return result;
        if (result != UPDATE_OK) {
            const int rolled = roll_back(i, 4);
            return rolled == UPDATE_ERR_CHILD_EXEC ? rolled : result;
        }
    }
    // The merge runs after all files are installed and before post-install. Its result is not
    // checked.
    if ((session->flags & UPDATE_SESSION_MERGE_DEFINITIONS) != 0) {
        UpdateHelperXvdfFilesMerge(session);
    }
    for (int i = all - 1; i >= 0; --i) {
        const int result = UpdateProcessModule(session, 0, i, UPDATE_PHASE_POST_INSTALL, nullptr);
        if (result == UPDATE_OK) continue;
        if (result != UPDATE_ERR_CHILD_EXEC) {
            // A failed child process in post-install is returned without a roll-back.
            const int rolled = roll_back(i, 1);
            if (rolled == UPDATE_ERR_CHILD_EXEC) return rolled;
        }
        return result;
    }
    // The module list is cleared only on full success. After a failure or a selfupdate it still
    // holds the nodes.
    session->installModules.clear();
    return UPDATE_OK;
}

// Any roll-back turns the result into UPDATE_ERR_ROLLED_BACK, even if the update call returned OK.
// The cache is committed and the index files are installed only after a clean run, in that order.
int UpdatePerformInstallFiles(UpdateSession* session, pugi::xml_document* tree) {
    session->rolledBack = false;
    const int result = UpdatePerformUpdate(session, tree);
    // A failed child must end as itself, never turned into a roll-back result.
    if (result == UPDATE_ERR_CHILD_EXEC) return result;
    if (session->rolledBack) return UPDATE_ERR_ROLLED_BACK;
    if (result != UPDATE_OK) return result;
    const int cached = UpdateSessionCommitCache(session);
    if (cached != UPDATE_OK) return cached;
    // The index files are installed only now, not during the check: after a failed run the next
    // one must not find the new master index in place and report "up to date".
    return session->data().processIdxFiles ? UpdateProcessIdxFiles(session) : UPDATE_OK;
}

// Public entry point. It checks init and null arguments, then runs the install inside
// UpdcomGuardNoMemory.
int UpdateSessionInstallFiles(UpdateSession* session, pugi::xml_document* tree) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (session == nullptr || tree == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] { return UpdatePerformInstallFiles(session, tree); });
}

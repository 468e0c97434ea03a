// Dirty marking: which modules and files of the index tree an update fetches and installs.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/os_checker.h"
#include "common/path_util.h"
#include "common/text_util.h"
#include "engine/update_index_values.h"
#include "engine/update_mark.h"
#include "engine/update_mark_module.h"
#include "engine/update_session.h"
#include "transfer/module_table.h"

namespace {

// Matches the two selfupdate keys exactly. Callers pass keys produced by UpdateModuleNameKey.
bool is_selfupdate(std::string_view key) { return key == "SELFUPDATE" || key == "KXSELFUPDATE"; }

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The selfupdate module is left alone in install mode while the settings skip it.
bool selfupdate_skipped(const UpdateSession* session, std::string_view key) {
    return is_selfupdate(key) && session->data().installMode && session->data().skipSelfupdate;
}

// Deleter that returns the OS version tree to its uninit function, which takes the pointer's
// address.
struct OsTreeRelease {
    void operator()(UpdcomStringMap* tree) const noexcept { UpdcomOsCheckerUninitVersionTree(&tree); }
};
using OsTreePtr = std::unique_ptr<UpdcomStringMap, OsTreeRelease>;

// Walks every MODULE of the index tree once, deciding its files and writing isDirtyModule, and
// collects the dependents of dirty modules as it goes. The OS tree is borrowed from the caller and
// must outlive the marker.
class DirtyMarker {
public:
    DirtyMarker(UpdateSession* session, const UpdcomStringMap* os_tree)
        : session_(session), os_tree_(os_tree) {}

    // Dependents are handled only after every MODULE has been marked, so the full list gathered by
    // note_dependents is applied at once. A failing module stops the walk, and then no dependent
    // is marked.
    int mark(pugi::xml_node root) {
        const int marked =
            UpdateIndexForEachChild(session_->log, root, "MODULE", UPDATE_ERR_MARK_TREE, 35,
                                    [&](pugi::xml_node module) { return mark_module(module); });
        if (marked != UPDATE_OK) return marked;
        return pull_in_dependents(root);
    }

private:
    int mark_module(pugi::xml_node element) {
        const char* name = element.attribute("NAME").as_string(nullptr);
        // A MODULE without NAME fails the whole walk with message 35.
        if (name == nullptr) return session_->log.Fail(UPDATE_ERR_MARK_TREE, 35);
        UpdateMarkModule module;
        module.element = element;
        module.name = name;
        module.key = UpdateModuleNameKey(name);
        module.osTree = os_tree_;
        // A failed policy lookup is logged as message 34, but the lookup's own code is what gets
        // returned.
        const int got = UpdateHelperModulePolicyGet(&session_->modules, name, &module.policy);
        if (got != UPDATE_OK) {
            session_->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_MODULE_UNNAMED_ELEMENT, 34);
            return got;
        }
        // Modules with the SKIP policy keep the marks left by preparation; no isDirtyModule is
        // written for them.
        if (module.policy == UPDATE_MODULE_POLICY_SKIP) return UPDATE_OK;
        UpdateHelperModuleTypeGet(&session_->modules, name, &module.type);

        bool skipped = false;
        // Placement runs before any file decision, so a refused path stops the update before any
        // FILE of this module is marked.
        const int placed = place(&module, &skipped);
        if (placed != UPDATE_OK) return placed;

        bool dirty = false;
        const int decided = decide_files(module, skipped, &dirty);
        if (decided != UPDATE_OK) return decided;
        // A dirty selfupdate module sets selfupdatePending only in install mode, when the run is
        // not just checking for updates and selfupdate is not installed as an ordinary module.
        // After that, UpdateMarkDecideFile stops adding files to updatedFiles.
        if (dirty && is_selfupdate(module.key) && session_->data().installMode &&
            !session_->data().checkIfUpdateAvailable &&
            !session_->data().installSelfupdateAsModule) {
            session_->selfupdatePending = true;
        }
        // The plug-in's file list was kept only for this module's decision, so it is dropped here.
        if (module.type == UPDATE_MODULE_TYPE_DEFINITIONS) {
            session_->definitionUpdateFiles.erase(module.key);
        }
        UpdateMarkSetFlag(element, "isDirtyModule", dirty);
        // Only a dirty module pulls in its dependents.
        if (dirty) note_dependents(module.key);
        return UPDATE_OK;
    }

    // The module's directory, and whether the module is skipped (left clean).
    int place(UpdateMarkModule* module, bool* skipped) {
        const UpdateData& data = session_->data();
        const char* destination = UpdateIndexValue(module->element, "DESTINATION");
        const char* source = UpdateIndexValue(module->element, "SOURCE");
        KX_string path;
        KX_string filter;
        // DESTINATION carries the path and, after it, an OS filter; in install mode that filter
        // decides whether this machine takes the module.
        UpdcomUtilsExtractData(KX_string::from(destination != nullptr ? destination : ""), &path,
                               &filter);
        *skipped = selfupdate_skipped(session_, module->key) ||
                   (!session_->moduleNames.empty() &&
                    !contains(session_->moduleNames, module->key)) ||
                   (data.installMode && !UpdcomOsCheckerValidateOsString(os_tree_, filter));
        // DESTINATION, and in mirror mode also SOURCE, are required even of a module that will be
        // skipped, so a malformed MODULE fails either way. A module is skipped for selfupdate
        // under skipSelfupdate, for being absent from a non-empty module list, or, in install
        // mode, for an OS filter that does not fit.
        if (destination == nullptr || (!data.installMode && source == nullptr)) {
            return session_->log.Fail(UPDATE_ERR_MODULE_UNNAMED_ELEMENT, 34);
        }
        module->source = KX_string::from(source != nullptr ? source : "");
        if (*skipped) return UPDATE_OK;

        bool unresolved = false;
        const int found = directory(*module, destination, &module->directory, &unresolved);
        // The unresolved flag is tested before the returned code, because an undefined macro also
        // comes back as an error code. The module is then skipped with warning 178 instead of
        // failing, and its path is never confined.
        if (unresolved) {
            session_->log.log(UPDATE_LOG_WARNING, UPDATE_OK, 178, {destination});
            *skipped = true;
            return UPDATE_OK;
        }
        if (found != UPDATE_OK) return found;
        return confine(*module, UPDATE_ERR_MODULE_UNNAMED_ELEMENT);
    }

    // Install mode: the DESTINATION's directory; mirror mode: the mirror of the module's SOURCE.
    int directory(const UpdateMarkModule& module, const char* destination, KX_string* out,
                  bool* unresolved) {
        if (session_->data().installMode) {
            return UpdateDestinationDirectory(session_, module.name, destination, out, unresolved);
        }
        const int found =
            UpdateDestinationDirectory(session_, module.name, "%INSTALL_DIR%", out, unresolved);
        if (found != UPDATE_OK) return found;
        // Mirror mode places the module at its SOURCE below productRoot inside the expanded
        // install directory. The base is copied into KX_string(*out) first because *out is also
        // the destination.
        PathMergeSmart(out, KX_string(*out), session_->settings.text(&UpdateData::productRoot),
                       module.source, KX_string(), KX_string());
        return UPDATE_OK;
    }

    // A module whose paths would lead outside the working directories is refused, and with it
    // the update: nothing of it is fetched or installed, and the run reports the value.
    int confine(const UpdateMarkModule& module, int code) {
        UpdateMarkRefusal refusal;
        int error = UPDATE_OK;
        // If the check itself fails, its own code is returned without logging; only an actual
        // refusal is logged and turned into `code`.
        if (UpdateMarkModulePathsAllowed(session_, module, &refusal, &error)) return UPDATE_OK;
        if (error != UPDATE_OK) return error;
        UpdateMarkLogRefusal(session_, code, refusal);
        return code;
    }

    int decide_files(UpdateMarkModule& module, bool skipped, bool* dirty) {
        // If preparation kept a plug-in file list for this module, it is lent to the file rule by
        // pointer. The pointer stays valid until the erase in mark_module.
        const auto listed = session_->definitionUpdateFiles.find(module.key);
        if (listed != session_->definitionUpdateFiles.end()) module.definitionFiles = &listed->second;
        const auto decide = [&](pugi::xml_node file) {
            int flags = UPDATE_MARK_CLEAN;
            // Every DELTA of a skipped module is written clean, and so is the FILE just below,
            // overwriting the defaults from preparation.
            if (skipped) {
                for (pugi::xml_node delta : file.children("DELTA")) {
                    UpdateMarkSetFlag(delta, "isDirty", false);
                }
            } else {
                const int decided = UpdateMarkDecideFile(session_, module, file, &flags);
                if (decided != UPDATE_OK) return decided;
            }
            UpdateMarkSetFlag(file, "isDirty", (flags & UPDATE_MARK_DIRTY) != 0);
            // Any flag value above UPDATE_MARK_CLEAN, not only UPDATE_MARK_DIRTY, makes the module
            // dirty and clears upToDate. The isDirty attribute, however, reflects only the DIRTY
            // bit.
            if (flags > UPDATE_MARK_CLEAN) {
                session_->upToDate = false;
                *dirty = true;
            }
            return UPDATE_OK;
        };
        return UpdateIndexForEachChild(session_->log, module.element, "FILE",
                                       UPDATE_ERR_MODULE_UNNAMED_ELEMENT, 34, decide);
    }

    // The modules that name this one in their DEPEND are updated with it.
    void note_dependents(const std::string& key) {
        UpdcomStringMapElement* element = nullptr;
        // dependMap maps a module key to a comma-separated list of the modules that depend on it.
        // No entry means no dependents.
        if (UpdcomStringMapFindKey(&session_->dependMap, KX_string::from(key), &element) != 0) {
            return;
        }
        KX_string rest;
        // Tokenizer is called first with the text and then with an empty string to continue from
        // rest. The loop ends at the first empty token, and each name is stored once, in key form.
        for (KX_string name = Tokenizer(element->value, ",", &rest); !name.empty();
             name = Tokenizer(KX_string(), ",", &rest)) {
            const std::string dependent = UpdateModuleNameKey(name.view());
            if (!contains(dependents_, dependent)) dependents_.push_back(dependent);
        }
    }

    int pull_in_dependents(pugi::xml_node root) {
        // Every dependent is confined before any is marked, so a single refused module leaves the
        // isDirtyModule flags of all dependents unwritten.
        for (const std::string& name : dependents_) {
            const int allowed = dependent_allowed(root, name);
            if (allowed != UPDATE_OK) return allowed;
        }
        return UpdateMarkDirtyDependModules(session_, root, dependents_);
    }

    // A module pulled in through DEPEND is installed from its SOURCE into its DESTINATION: both must
    // stay inside the working directories, also when its own files were never looked at.
    int dependent_allowed(pugi::xml_node root, const std::string& key) {
        for (pugi::xml_node element : root.children("MODULE")) {
            const char* name = element.attribute("NAME").as_string(nullptr);
            // Every MODULE carrying the key is checked, not just the first one found.
            if (name == nullptr || UpdateModuleNameKey(name) != key) continue;
            if (selfupdate_skipped(session_, key)) continue;
            UpdateMarkModule module;
            module.element = element;
            module.name = name;
            module.key = key;
            const char* destination = UpdateIndexValue(element, "DESTINATION");
            const char* source = UpdateIndexValue(element, "SOURCE");
            module.source = KX_string::from(source != nullptr ? source : "");
            bool unresolved = false;
            if (destination == nullptr ||
                directory(module, destination, &module.directory, &unresolved) != UPDATE_OK) {
                continue;  // installation leaves it alone or reports the expansion
            }
            const int confined = confine(module, UPDATE_ERR_DEPEND_MODULE);
            if (confined != UPDATE_OK) return confined;
        }
        return UPDATE_OK;
    }

    UpdateSession* session_;
    const UpdcomStringMap* os_tree_;
    // Dependent keys, in the order they were first noted, with no duplicates.
    std::vector<std::string> dependents_;
};

}  // namespace

// Unlike the other lookups, this compares NAME exactly, case included. A MODULE without NAME has
// the empty value.
int UpdateMarkFindModule(UpdateSession* session, pugi::xml_node root, const char* name) {
    if (session == nullptr || !root || name == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    for (pugi::xml_node module : root.children("MODULE")) {
        if (std::string_view(module.attribute("NAME").value()) == name) return UPDATE_OK;
    }
    return UPDATE_ERR_MODULE_UNNAMED_ELEMENT;
}

int UpdateMarkCheckUpdateModulesList(UpdateSession* session, pugi::xml_node root) {
    // The list holds upper-case names; module names compare in upper case everywhere.
    std::set<std::string> present;
    for (pugi::xml_node module : root.children("MODULE")) {
        present.insert(UpdateModuleNameKey(module.attribute("NAME").value()));
    }
    bool any = false;
    for (const std::string& name : session->moduleNames) {
        if (present.count(name) != 0) {
            any = true;
        } else {
            session->log.log(UPDATE_LOG_WARNING, UPDATE_OK, 170, {name.c_str()});
        }
    }
    // An empty list means every module and never fails. A non-empty list fails only when none of
    // its names exists: with {"A","ZZ"} and only A present, ZZ is warned about and the check
    // succeeds.
    if (!session->moduleNames.empty() && !any) {
        return session->log.Fail(UPDATE_ERR_NO_MODULE_TO_UPDATE, 171);
    }
    return UPDATE_OK;
}

int UpdateMarkDirtyDependModules(UpdateSession* session, pugi::xml_node root,
                                 const std::vector<std::string>& names) {
    const auto mark_dependent = [&](pugi::xml_node module) {
        const char* name = module.attribute("NAME").as_string(nullptr);
        if (name == nullptr) return session->log.Fail(UPDATE_ERR_DEPEND_MODULE, 167);
        const std::string key = UpdateModuleNameKey(name);
        // Unlike mark_module, this only ever sets isDirtyModule to true and never clears it.
        if (contains(names, key) && !selfupdate_skipped(session, key)) {
            UpdateMarkSetFlag(module, "isDirtyModule", true);
        }
        return UPDATE_OK;
    };
    return UpdateIndexForEachChild(session->log, root, "MODULE", UPDATE_ERR_DEPEND_MODULE, 167,
                                   mark_dependent);
}

int UpdateMarkDirtyFiles(UpdateSession* session) {
    if (session == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Results of an earlier run are reset first, so a repeated check starts up to date with an
    // empty list of updated files.
    session->selfupdatePending = false;
    session->upToDate = true;
    session->updatedFiles.clear();
    const pugi::xml_node root =
        session->indexTree ? session->indexTree->document_element() : pugi::xml_node();
    if (!root) return session->log.Fail(UPDATE_ERR_MARK_TREE, 35);
    // The module list is checked before the OS tree is built, so an unknown list fails without
    // allocating the tree.
    const int listed = UpdateMarkCheckUpdateModulesList(session, root);
    if (listed != UPDATE_OK) return listed;
    UpdcomStringMap* tree = nullptr;
    if (UpdcomOsCheckerInitVersionTree(&tree) != UPDATE_OK) return UPDATE_ERR_NO_MEMORY;
    // OsTreePtr frees the tree on return, after the marker that borrows it has finished.
    const OsTreePtr os_tree(tree);
    DirtyMarker marker(session, os_tree.get());
    return marker.mark(root);
}

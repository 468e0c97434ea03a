// Module preparation: the type of every module and the default marks of its files.
#include "engine/update_index_values.h"
#include "engine/update_mark.h"
#include "engine/update_mark_definitions.h"
#include "engine/update_mark_module.h"
#include "engine/update_session.h"
#include "transfer/module_table.h"

namespace {

// Prepares one MODULE. A module whose policy is UPDATE_MODULE_POLICY_SKIP returns before its type
// is set or any FILE is marked, so its isDirty attributes stay as they are. Only the upper-case
// key VDF takes the definitions path; any other name becomes a regular module whose files get the
// default mark.
int prepare_module(UpdateSession* session, pugi::xml_node module) {
    const char* name = module.attribute("NAME").as_string(nullptr);
    if (name == nullptr) return session->log.Fail(UPDATE_ERR_MARK_TREE, 35);
    int policy = 0;
    const int got = UpdateHelperModulePolicyGet(&session->modules, name, &policy);
    // The lookup's own code is returned, while the log entry carries the tree error and message
    // 35.
    if (got != UPDATE_OK) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_MARK_TREE, 35);
        return got;
    }
    if (policy == UPDATE_MODULE_POLICY_SKIP) return UPDATE_OK;
    if (UpdateModuleNameKey(name) != "VDF") {
        UpdateHelperModuleTypeSet(&session->modules, name, UPDATE_MODULE_TYPE_REGULAR);
        return UpdateMarkDefaultFiles(session, module);
    }
    UpdateHelperModuleTypeSet(&session->modules, name, UPDATE_MODULE_TYPE_DEFINITIONS);
    return UpdateMarkPrepareDefinitionModule(session, module, name);
}

}  // namespace

// Sets isDirty on each FILE and on each DELTA inside it to the session's isDirtyDefault, so one
// value gives the starting mark of the whole module.
int UpdateMarkDefaultFiles(UpdateSession* session, pugi::xml_node module) {
    const bool dirty = session->data().isDirtyDefault;
    const auto mark_delta = [&](pugi::xml_node delta) {
        UpdateMarkSetFlag(delta, "isDirty", dirty);
        return UPDATE_OK;
    };
    const auto mark_file = [&](pugi::xml_node file) {
        UpdateMarkSetFlag(file, "isDirty", dirty);
        return UpdateIndexForEachChild(session->log, file, "DELTA", UPDATE_ERR_FILE_UNNAMED_ELEMENT,
                                       57, mark_delta);
    };
    return UpdateIndexForEachChild(session->log, module, "FILE", UPDATE_ERR_MODULE_UNNAMED_ELEMENT,
                                   34, mark_file);
}

int UpdateMarkPrivateDirtyFiles(UpdateSession* session) {
    if (session == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const pugi::xml_node root =
        session->indexTree ? session->indexTree->document_element() : pugi::xml_node();
    if (!root) return session->log.Fail(UPDATE_ERR_MARK_TREE, 35);
    // Emptied before the walk so entries from an earlier marking run do not carry over.
    session->definitionUpdateFiles.clear();
    return UpdateIndexForEachChild(
        session->log, root, "MODULE", UPDATE_ERR_MARK_TREE, 35,
        [&](pugi::xml_node module) { return prepare_module(session, module); });
}

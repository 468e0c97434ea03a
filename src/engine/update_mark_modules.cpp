// Module preparation: the type of every module and the default marks of its files.
#include <string_view>

#include "engine/update_mark.h"
#include "engine/update_mark_definitions.h"
#include "engine/update_mark_module.h"
#include "engine/update_session.h"
#include "transfer/module_table.h"

namespace {

int fail(const UpdateSession* session, int code, int message) {
    session->log.log(UPDATE_LOG_ERROR, code, message);
    return code;
}

// Calls `visit` for every child element named `name`; an unnamed element ends the scan with
// (error, `code`, `message`), `code`.
template <typename Visit>
int for_each_named(const UpdateSession* session, pugi::xml_node parent, std::string_view name,
                   int code, int message, Visit&& visit) {
    for (pugi::xml_node child : parent.children()) {
        if (child.type() != pugi::node_element) continue;
        if (*child.name() == '\0') return fail(session, code, message);
        if (std::string_view(child.name()) != name) continue;
        const int result = visit(child);
        if (result != UPDATE_OK) return result;
    }
    return UPDATE_OK;
}

}  // namespace

int UpdateMarkDefaultFiles(UpdateSession* session, pugi::xml_node module) {
    const bool dirty = session->data().isDirtyDefault;
    return for_each_named(session, module, "FILE", UPDATE_ERR_MODULE_UNNAMED_ELEMENT, 34,
                          [&](pugi::xml_node file) {
                              UpdateMarkSetFlag(file, "isDirty", dirty);
                              return for_each_named(session, file, "DELTA",
                                                    UPDATE_ERR_FILE_UNNAMED_ELEMENT, 57,
                                                    [&](pugi::xml_node delta) {
                                                        UpdateMarkSetFlag(delta, "isDirty", dirty);
                                                        return UPDATE_OK;
                                                    });
                          });
}

int UpdateMarkPrivateDirtyFiles(UpdateSession* session) {
    if (session == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const pugi::xml_node root =
        session->indexTree ? session->indexTree->document_element() : pugi::xml_node();
    if (!root) return fail(session, UPDATE_ERR_MARK_TREE, 35);
    session->definitionUpdateFiles.clear();
    return for_each_named(session, root, "MODULE", UPDATE_ERR_MARK_TREE, 35,
                          [&](pugi::xml_node module) {
        const char* name = module.attribute("NAME").as_string(nullptr);
        if (name == nullptr) return fail(session, UPDATE_ERR_MARK_TREE, 35);
        int policy = 0;
        const int got = UpdateHelperModulePolicyGet(&session->modules, name, &policy);
        if (got != UPDATE_OK) {
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_MARK_TREE, 35);
            return got;
        }
        if (policy == UPDATE_MODULE_POLICY_SKIP) return static_cast<int>(UPDATE_OK);
        if (UpdateModuleNameKey(name) != "VDF") {
            UpdateHelperModuleTypeSet(&session->modules, name, UPDATE_MODULE_TYPE_REGULAR);
            return UpdateMarkDefaultFiles(session, module);
        }
        UpdateHelperModuleTypeSet(&session->modules, name, UPDATE_MODULE_TYPE_DEFINITIONS);
        return UpdateMarkPrepareDefinitionModule(session, module, name);
    });
}

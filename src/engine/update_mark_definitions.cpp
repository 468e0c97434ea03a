// The definition-file module's preparation.
#include "engine/update_mark_definitions.h"

#include "engine/update_mark.h"
#include "engine/update_session.h"
#include "transfer/module_table.h"

int UpdateMarkPrepareDefinitionModule(UpdateSession* session, pugi::xml_node module,
                                      const char* name) {
    // This build has no definitions-update route yet: the module's files are decided like any
    // module's.
    const int defaulted = UpdateMarkDefaultFiles(session, module);
    if (defaulted != UPDATE_OK) return defaulted;
    if (!session->data().forceUpdate) session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 182);
    UpdateHelperModuleDataSet(&session->modules, name, nullptr);
    UpdateHelperModuleTypeSet(&session->modules, name, UPDATE_MODULE_TYPE_REGULAR);
    return UPDATE_OK;
}

// The definition-file module's preparation: the definitions-update route where the product's
// plug-in can be used, the regular update of its files where not.
#include "engine/update_mark_definitions.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/update_definition_route.h"
#include "engine/update_mark.h"
#include "engine/update_session.h"
#include "transfer/module_table.h"

int UpdateMarkPrepareDefinitionModule(UpdateSession* session, pugi::xml_node module,
                                      const char* name) {
    const int defaulted = UpdateMarkDefaultFiles(session, module);
    if (defaulted != UPDATE_OK) return defaulted;
    std::vector<std::string> files;
    if (UpdateDefinitionRouteFiles(session, module, &files)) {
        // Kept until dirty marking has decided the module's files by these names.
        session->definitionUpdateFiles[UpdateModuleNameKey(name)] = std::move(files);
        return UPDATE_OK;
    }
    if (!session->data().forceUpdate) session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 182);
    UpdateHelperModuleDataSet(&session->modules, name, nullptr);
    UpdateHelperModuleTypeSet(&session->modules, name, UPDATE_MODULE_TYPE_REGULAR);
    return UPDATE_OK;
}

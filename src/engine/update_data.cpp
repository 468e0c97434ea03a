/*
 * Sets up and tears down an UpdateData. Init resets every field and then gives the non-zero
 * defaults. Uninit frees the variable lists and text fields only when the data owns its strings,
 * and leaves borrowed ones alone.
 */
#include "common/string_map.h"
#include "common/text_util.h"
#include "engine/update.h"
#include "engine/update_settings_copy.h"

int UpdateDataInit(UpdateData* data) {
    if (data == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    *data = UpdateData{};
    data->proxyPort = 8080;
    data->connectTimeout = 120;
    data->receiveTimeout = 120;
    data->extProgramTimeout = 1800;
    data->downloadBufferSize = 16384;
    data->installMode = true;
    data->markDirtyFiles = true;
    data->isDirtyDefault = true;
    data->internetServerOrder = UPDATE_SERVER_ORDER_RANDOM;
    data->intranetServerOrder = UPDATE_SERVER_ORDER_RANDOM;
    data->copyIndexFiles = true;
    data->checkExistingFiles = true;
    data->deltaUpdate = true;
    data->versionCheck = true;
    data->authType = UPDATE_AUTH_ANY;
    data->resolveServerAddresses = true;
    data->skipSelfupdate = true;
    data->dnsResolve = true;
    return UPDATE_OK;
}

int UpdateDataUninit(UpdateData* data) {
    if (data == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Without the owning flag nothing is freed, and the call still succeeds.
    if ((data->flags & UPDATE_DATA_OWNS_STRINGS) == 0) return UPDATE_OK;
    UpdcomUtilsFreeUpdateDataVariables(&data->variables);
    UpdcomUtilsFreeUpdateDataVariables(&data->moduleInstallPaths);
    for (auto field : kUpdateDataTextFields) UpdcomUtilsTcharFree(&(data->*field));
    return UPDATE_OK;
}

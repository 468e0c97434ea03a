// The engine's side of the product's definition-file libraries: the check a library must pass
// before it is loaded, and the merge of the definition files after an install.
#pragma once

#include "common/update_log_sink.h"
#include "transfer/definition_library.h"

struct UpdateSession;

// Accepts a library file whose signature frame verifies, or verifies with the second key (then
// (warning, 0, message 110, path) is logged); refuses every other file.
DorAduateLibraryCheck UpdateHelperDefinitionLibraryCheck(const UpdateLogSink& log);

// Merges the definition files through the engine core: the definitions directory is the install
// path of module "VDF", the engine directory that of module "KXE2", each `installDir` when the
// settings name none. Logs (info, 0, message 172) and, on failure, (warning, 0, message 173, the
// error number). The merge's result, which the install does not act upon.
int UpdateHelperXvdfFilesMerge(UpdateSession* session);

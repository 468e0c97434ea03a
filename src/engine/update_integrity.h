// The self-check of a fetched index or info file as the engine runs it: the check of
// common/integrity_check.h, with every failure logged through the caller's log callback.
//
// It lives here and not with the check itself because it reads the caller's settings record
// (for its log context), which only the engine knows.
#pragma once

#include "common/integrity_check.h"
#include "engine/update.h"

// Opens `path` and checks it against its digest line (file kind 0 index, 1 info). 0 when it
// matches; 519 for every failure, logged at level 4 with code 519: a file that cannot be opened
// as message 0 (path, the system's reason) followed by message 111 (path), any other failure as
// message 111 (path). 556 for null settings or a null path (nothing is logged then). The log
// callback may be null; the settings are read only for `logContext`.
int UpdcomCheckFileIntegrity(const UpdateData* data, UpdateLogCallback log, const char* path,
                             int fileKind);

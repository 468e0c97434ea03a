// The self-check of a fetched index or info file as the engine and its managers run it: the check
// of common/integrity_check.h, with every failure logged through the caller's log callback.
#pragma once

#include "common/integrity_check.h"
#include "common/update_log_sink.h"

// Opens `path` and checks it against its digest line (file kind 0 index, 1 info). 0 when it
// matches; 519 for every failure, logged at level 4 with code 519: a file that cannot be opened
// as message 0 (path, the system's reason) followed by message 111 (path), any other failure as
// message 111 (path). 556 for a null path (nothing is logged then).
int UpdcomCheckFileIntegrityLogged(const UpdateLogSink& log, const char* path, int fileKind);

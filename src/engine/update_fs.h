// File-system steps that the engine's download and install steps share.
#pragma once

#include <string>

#include "base/kx_string.h"
#include "common/update_log_sink.h"

// Makes the parent directory of `path` (mode 0700) as a download needs it. A path without a parent
// part needs nothing. A failure is logged as (error, errno, message 9, directory, reason) and
// (error, 520, message 29) and returns 520.
int UpdateMakeDownloadDirectory(const UpdateLogSink& log, const KX_string& path);

// Logs (error, `code`, message 9, directory, the system's text of `error`).
void UpdateLogDirectoryFailure(const UpdateLogSink& log, int code, const std::string& directory,
                               int error);

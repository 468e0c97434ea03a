// Whole files: reading one into memory, writing one from memory, and replacing a file that users
// keep so that an interrupted write leaves the previous content whole.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/kx_string.h"
#include "common/update_log_sink.h"

// Reads the whole file at `path` into *content: 0 or the system's error number.
int UpdateReadWholeFile(const std::string& path, std::string* content);

// Replaces the file at `path` by `content` with permissions `mode`: the bytes go to `path` + ".tmp"
// first, are flushed to the disk, and that file is then renamed over `path`. Whatever fails on the
// way, `path` keeps its previous content, and a temporary file that this call made is removed. A
// temporary file left behind by an interrupted earlier call is overwritten. 0 or the system's
// error number.
int UpdateReplaceFileAtomically(const std::string& path, std::string_view content, mode_t mode);

// Reads the whole file at `path` into *content. Failures are logged with the path and the system's
// error text: opening (error, 595, message 0) 595; finding its size (error, 599, message 177) 599;
// reading (error, 596, message 1) 596; no memory (error, 557, message 104) 557. 556 for a null
// argument.
int UpdateHelperGetFileContent(const char* path, const UpdateLogSink& log, KX_string* content);

// Writes `content` into the file `name` of `directory` (created or truncated, permissions
// rw-r-----). Failures are logged with the path and the system's error text: opening (error, 595,
// message 0) 595; writing (error, 598, message 2) 598. 556 for an empty directory or name.
int UpdateHelperDumpBufferIntoFile(const KX_string& directory, const KX_string& name,
                                   std::string_view content, const UpdateLogSink& log);

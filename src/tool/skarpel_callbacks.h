// The callbacks the tool gives the update engine: log messages and download progress.
#pragma once

#include <cstdint>

#include "common/update_records.h"

// Fills the record: LogCb, DownloadServerCb, DownloadFileCb, DownloadFileChunkCb,
// DownloadFileDoneCb; no output callback. 0.
int SkarpelSetUpdateCallbacks(UpdateCallbacks* callbacks);

// Hands the engine's message to the logging facade; message 168 only wipes the progress line.
int LogCb(int level, int code, int message_id, void* log_context, const char* const* args);
// Accepts every server. 0.
int DownloadServerCb(const char* server_base, uint8_t* skip);
// Before each file, after each block, after each file: -1 once the run was interrupted (the
// engine then cancels), else 0 after logging and drawing the progress line.
int DownloadFileCb(UpdateDownloadProgress* progress, void* log_context);
int DownloadFileChunkCb(UpdateDownloadProgress* progress, void* log_context);
int DownloadFileDoneCb(UpdateDownloadProgress* progress, void* log_context);

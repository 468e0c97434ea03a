// How the network back end reports a finished transfer: libcurl's result and the server's HTTP
// status turned into the engine's code and message.
#pragma once

#include <curl/curl.h>

#include "transfer/download_backend.h"

// The message identifier for an HTTP status of 300 or more: one of its own, or 7 for a status
// without one.
int DownloadHttpStatusMessage(long status);

// Logs the failure of a transfer that ended with `result` and returns the engine's code (0 for
// CURLE_OK, 562 when the server was not reached, else 510). `shown_source` names the source in
// messages; `error_text` is libcurl's description of the failure.
int DownloadReportCurlResult(const DownloadBackendContext& context, CURL* handle, CURLcode result,
                             const char* shown_source, const char* error_text);

// A transfer that libcurl finished without error may still have ended with an HTTP status of 300
// or more: a redirect that was not followed (no Location, 304, 306) is not the file. Logs such a
// status like a failed one and returns 510; 0 otherwise.
int DownloadCheckFinalStatus(const DownloadBackendContext& context, CURL* handle,
                             const char* shown_source);

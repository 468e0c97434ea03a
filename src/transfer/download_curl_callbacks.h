// libcurl's callbacks of the network back end: storing the body and reading the announced size.
#pragma once

#include <cstddef>

#include "base/kx_string.h"
#include "transfer/download_backend.h"
#include "transfer/download_destination.h"

// What the write callback works with during one download.
struct DownloadWriteContext {
    DownloadDestination output;
    const DownloadBackendContext* backend = nullptr;
    const char* destination = nullptr;  // the output's name for messages
    bool cancelled = false;             // the chunk callback asked to stop
};

// CURLOPT_WRITEFUNCTION: stores the block in the output and hands its size to the chunk callback.
// Returns the bytes stored; 0 (which makes libcurl abort) after a write failure or a cancel.
size_t DownloadCurlWrite(char* data, size_t size, size_t count, void* write_context);

// CURLOPT_HEADERFUNCTION: takes a "Content-Length:" line (any case) into the progress record's
// fileSize and totalBytes (0 when it holds no number) and sets its filesTotal to 1.
size_t DownloadCurlHeader(char* data, size_t size, size_t count, void* progress);

// The source as libcurl receives it: every space written as "%20"; nothing else changes.
KX_string DownloadEscapeSpaces(const KX_string& source);

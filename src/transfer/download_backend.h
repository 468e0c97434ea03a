// What both back ends of the download manager share: the arguments they were made with, the way
// they report failures, and the interface through which the front hands them a download.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "base/kx_string.h"
#include "common/update_log_sink.h"
#include "common/update_records.h"
#include "transfer/download_manager.h"

// The arguments a back end was created with.
struct DownloadBackendContext {
    const UpdateData* settings = nullptr;
    UpdateLogSink log;
    UpdateDownloadChunkCallback chunk = nullptr;
    UpdateDownloadClient* client = nullptr;

    DownloadBackendContext(const UpdateData* download_settings, UpdateLogCallback log_callback,
                           UpdateDownloadChunkCallback chunk_callback,
                           UpdateDownloadClient* download_client)
        : settings(download_settings),
          log(log_callback, download_settings != nullptr ? download_settings->logContext : nullptr),
          chunk(chunk_callback),
          client(download_client) {}

    // Logs message `message_id` at the error level with `code` and returns `code`.
    int Fail(int code, int message_id, std::initializer_list<const char*> args = {}) const {
        log.log(UPDATE_LOG_ERROR, code, message_id, args);
        return code;
    }
    // Hands `bytes` to the chunk callback; true when it asks to cancel.
    bool ChunkCancels(uint32_t bytes) const {
        return chunk != nullptr && chunk(bytes, client) != 0;
    }
};

// A back end as the front drives it; the front owns it once it is made.
class DownloadBackend {
  public:
    virtual ~DownloadBackend() = default;
    // Makes what the back end needs before its first download (a handle and its options); 0 or
    // an engine code.
    virtual int Create() { return UPDATE_OK; }
    virtual int Download(const KX_string& source, const KX_string& destination,
                         UpdateDownloadProgress* progress, uint32_t flags,
                         const KX_string& connect_address) = 0;
};

// The Init of every back end: checks the arguments, makes the back end with Create and hands it to
// *out. 556 for a null argument, 556 with message 103 for a download buffer size below 1, 557
// without memory.
template <class Backend>
int DownloadBackendInit(Backend** out, const UpdateData* settings, UpdateLogCallback log,
                        UpdateDownloadChunkCallback chunk, UpdateDownloadClient* client) {
    if (out == nullptr || settings == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const DownloadBackendContext context(settings, log, chunk, client);
    if (settings->downloadBufferSize <= 0) {
        return context.Fail(UPDATE_ERR_INVALID_ARGUMENT, 103);
    }
    return UpdcomGuardNoMemory([&] {
        auto backend = std::make_unique<Backend>(context);
        if (const int status = backend->Create(); status != UPDATE_OK) return status;
        *out = backend.release();
        return UPDATE_OK;
    });
}

// The Download of every back end: 556 for a null manager or an empty source or destination.
template <class Backend>
int DownloadBackendDownload(Backend* manager, const KX_string& source,
                            const KX_string& destination, UpdateDownloadProgress* progress,
                            uint32_t flags, const KX_string& connect_address) {
    if (manager == nullptr || source.empty() || destination.empty()) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    return UpdcomGuardNoMemory(
        [&] { return manager->Download(source, destination, progress, flags, connect_address); });
}

// The Uninit of every back end: frees it and nulls the reference; 556 when there is none.
template <class Backend>
int DownloadBackendUninit(Backend** manager) {
    if (manager == nullptr || *manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    std::unique_ptr<Backend> owned(*manager);
    *manager = nullptr;
    return UPDATE_OK;
}

// A back end made by its Init function, as the front holds it.
DownloadBackend* AsDownloadBackend(UpdateDownloadManagerCurl* manager);
DownloadBackend* AsDownloadBackend(UpdateDownloadManagerFile* manager);

// The source as messages show it: the caller's text with a URL's password masked.
KX_string DownloadShownSource(const KX_string& source);

// The system's text for an error number.
std::string DownloadErrorText(int error_number);

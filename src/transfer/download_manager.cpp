// The download manager's front: checks the source and hands the download to the back end for its
// kind. A server list may mix network servers and local directories, so each back end is made on
// the first download of its kind and kept (the network one keeps its connections).
#include "transfer/download_manager.h"

#include <cstring>
#include <memory>

#include "common/text_util.h"
#include "common/update_codes.h"
#include "transfer/download_backend.h"

struct UpdateDownloadManager {
    explicit UpdateDownloadManager(const DownloadBackendContext& backend_context)
        : context(backend_context) {}

    DownloadBackendContext context;
    std::unique_ptr<DownloadBackend> network;  // none until the first network download
    std::unique_ptr<DownloadBackend> file;     // none until the first local download
};

namespace {

bool StartsWith(const KX_string& text, const char* prefix) {
    return text.view().substr(0, std::strlen(prefix)) == prefix;
}

// Network URLs are recognised by their scheme in exactly this case.
bool IsNetworkUrl(const KX_string& source) {
    return StartsWith(source, "https://") || StartsWith(source, "http://") ||
           StartsWith(source, "ftp://");
}

// The back end for the source's kind, made when it is first needed.
int BackendFor(UpdateDownloadManager* manager, bool network, DownloadBackend** backend) {
    const DownloadBackendContext& context = manager->context;
    std::unique_ptr<DownloadBackend>& slot = network ? manager->network : manager->file;
    if (!slot) {
        if (network) {
            UpdateDownloadManagerCurl* curl = nullptr;
            const int status = UpdateDownloadManagerCurlInit(
                &curl, context.settings, context.log.callback, context.chunk, context.client);
            if (status != UPDATE_OK) return status;
            slot.reset(AsDownloadBackend(curl));
        } else {
            UpdateDownloadManagerFile* file = nullptr;
            const int status = UpdateDownloadManagerFileInit(
                &file, context.settings, context.log.callback, context.chunk, context.client);
            if (status != UPDATE_OK) return status;
            slot.reset(AsDownloadBackend(file));
        }
    }
    *backend = slot.get();
    return UPDATE_OK;
}

}  // namespace

KX_string DownloadShownSource(const KX_string& source) {
    return UpdcomUtilsMaskUrlCredentials(source);
}

std::string DownloadErrorText(int error_number) {
    char buffer[256];
    return strerror_r(error_number, buffer, sizeof(buffer));
}

int UpdateDownloadManagerInit(UpdateDownloadManager** out, const UpdateData* settings,
                              UpdateLogCallback log, UpdateDownloadChunkCallback chunk,
                              UpdateDownloadClient* client) {
    if (out == nullptr || settings == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const DownloadBackendContext context(settings, log, chunk, client);
    // The buffer is the block size of every copy: a size of 0 would never make progress.
    if (settings->downloadBufferSize <= 0) return context.Fail(UPDATE_ERR_INVALID_ARGUMENT, 103);
    return UpdcomGuardNoMemory([&] {
        auto manager = std::make_unique<UpdateDownloadManager>(context);
        *out = manager.release();
        return UPDATE_OK;
    });
}

int UpdateDownloadManagerDownload(UpdateDownloadManager* manager, const KX_string& source,
                                  const KX_string& destination, UpdateDownloadProgress* progress,
                                  uint32_t flags, const KX_string& connect_address) {
    if (manager == nullptr || source.empty() || destination.empty()) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    const bool network = IsNetworkUrl(source);
    if (!network && source.view().front() != '/') {
        return manager->context.Fail(UPDATE_ERR_UNSUPPORTED_SOURCE, 22);
    }
    DownloadBackend* backend = nullptr;
    if (const int status = BackendFor(manager, network, &backend); status != UPDATE_OK) {
        return status;
    }
    return UpdcomGuardNoMemory([&] {
        return backend->Download(source, destination, progress, flags, connect_address);
    });
}

int UpdateDownloadManagerUninit(UpdateDownloadManager** manager) {
    if (manager == nullptr || *manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    std::unique_ptr<UpdateDownloadManager> owned(*manager);
    *manager = nullptr;
    return UPDATE_OK;
}

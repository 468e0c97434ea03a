// The archive manager's front: picks the back end by the end of the source's name and makes it at
// its first use.
#include "transfer/archive_manager.h"

#include <memory>

#include "common/path_util.h"
#include "common/update_log_sink.h"

namespace {

struct ZlibRelease {
    void operator()(UpdateArchiveManagerZlib* backend) const noexcept {
        UpdateArchiveManagerZlibUninit(&backend);
    }
};
struct LzmaRelease {
    void operator()(UpdateArchiveManager7z* backend) const noexcept {
        UpdateArchiveManager7zUninit(&backend);
    }
};

}  // namespace

struct UpdateArchiveManager {
    UpdateArchiveManager(const UpdateData* data, UpdateLogCallback callback)
        : settings(data), log_callback(callback), log(callback, data->logContext) {}

    const UpdateData* settings;
    UpdateLogCallback log_callback;
    UpdateLogSink log;
    std::unique_ptr<UpdateArchiveManagerZlib, ZlibRelease> zlib;  // none until the first "gz"
    std::unique_ptr<UpdateArchiveManager7z, LzmaRelease> lzma;    // none until the first "lz"
};

namespace {

int UncompressGzip(UpdateArchiveManager* manager, const KX_string& source,
                   const KX_string& destination) {
    if (!manager->zlib) {
        UpdateArchiveManagerZlib* made = nullptr;
        const int status =
            UpdateArchiveManagerZlibInit(&made, manager->settings, manager->log_callback);
        if (status != UPDATE_OK) return status;
        manager->zlib.reset(made);
    }
    return UpdateArchiveManagerZlibUncompress(manager->zlib.get(), source, destination);
}

int UncompressLzma(UpdateArchiveManager* manager, const KX_string& source,
                   const KX_string& destination) {
    if (!manager->lzma) {
        UpdateArchiveManager7z* made = nullptr;
        const int status =
            UpdateArchiveManager7zInit(&made, manager->settings, manager->log_callback);
        if (status != UPDATE_OK) return status;
        manager->lzma.reset(made);
    }
    return UpdateArchiveManager7zUncompress(manager->lzma.get(), source, destination);
}

}  // namespace

int UpdateArchiveManagerInit(UpdateArchiveManager** out, const UpdateData* settings,
                             UpdateLogCallback log) {
    if (out == nullptr || settings == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] {
        *out = std::make_unique<UpdateArchiveManager>(settings, log).release();
        return UPDATE_OK;
    });
}

int UpdateArchiveManagerUncompress(UpdateArchiveManager* manager, const KX_string& source,
                                   const KX_string& destination) {
    if (manager == nullptr || source.empty() || destination.empty()) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    if (PathCheckExt(source, "gz")) return UncompressGzip(manager, source, destination);
    if (PathCheckExt(source, "lz")) return UncompressLzma(manager, source, destination);
    manager->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_UNKNOWN_ARCHIVE, 14);
    return UPDATE_ERR_UNKNOWN_ARCHIVE;
}

int UpdateArchiveManagerUninit(UpdateArchiveManager** manager) {
    if (manager == nullptr || *manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    std::unique_ptr<UpdateArchiveManager> owned(*manager);
    *manager = nullptr;
    return UPDATE_OK;
}

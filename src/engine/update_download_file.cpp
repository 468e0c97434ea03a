// The engine's single download outside a session.
#include <cstring>
#include <string>

#include "base/kx_file_dir.h"
#include "common/path_util.h"
#include "common/update_log_sink.h"
#include "engine/update.h"
#include "transfer/archive_manager.h"
#include "transfer/download_manager.h"

namespace {

// Owner-only permissions for the destination's parent directories.
constexpr mode_t kDestinationDirectoryMode = 0700;

// Creates the destination's parent directory; 0 or 549.
int MakeParentDirectory(const std::string& destination, const UpdateLogSink& log) {
    // There is nothing to create for a bare name or a file directly under "/": "b.gz" and "/b.gz"
    // return at once, while "/tmp/a/b.gz" creates "/tmp/a".
    const size_t slash = destination.rfind('/');
    if (slash == std::string::npos || slash == 0) return UPDATE_OK;
    const std::string directory = destination.substr(0, slash);
    const int status = KX_dir_make_recursive(directory.c_str(), kDestinationDirectoryMode);
    if (status == 0) return UPDATE_OK;
    char reason[256];
    // The nonzero status is logged as the error code and described by strerror_r.
    log.log(UPDATE_LOG_ERROR, status, 9,
            {directory.c_str(), strerror_r(status, reason, sizeof(reason))});
    return UPDATE_ERR_DOWNLOAD_FILE;
}

int DownloadOnce(const char* source, const char* destination, const UpdateData& settings,
                 UpdateLogCallback log) {
    // The manager is released after the directory and download steps, whatever their result, once
    // its init has succeeded.
    UpdateDownloadManager* manager = nullptr;
    int status = UpdateDownloadManagerInit(&manager, &settings, log, nullptr, nullptr);
    if (status != UPDATE_OK) return status;
    // The log sink pairs the caller's callback with the context copied into settings.
    status = MakeParentDirectory(destination, UpdateLogSink(log, settings.logContext));
    if (status == UPDATE_OK) {
        status = UpdateDownloadManagerDownload(manager, KX_string::from(source),
                                               KX_string::from(destination), nullptr, 0);
    }
    UpdateDownloadManagerUninit(&manager);
    return status;
}

// In install mode the fetched file is unpacked beside itself, under its name without the last
// extension (".gz" or ".lz").
int Unpack(const char* archive, const UpdateData& settings, UpdateLogCallback log) {
    // The archive is uncompressed to the same path without its last extension, e.g.
    // "pkg/lib.so.gz" becomes "pkg/lib.so"; the manager is released whatever the result.
    UpdateArchiveManager* manager = nullptr;
    int status = UpdateArchiveManagerInit(&manager, &settings, log);
    if (status != UPDATE_OK) return status;
    const KX_string source = KX_string::from(archive);
    KX_string plain = source;
    PathRemoveExt(&plain);
    status = UpdateArchiveManagerUncompress(manager, source, plain);
    UpdateArchiveManagerUninit(&manager);
    return status;
}

}  // namespace

// It checks the engine init first, then the three pointers; log and log_context are passed on
// without being checked. A failed download skips the unpack, which runs only in install mode.
int UpdateDownloadFile(const char* source, const char* destination, const UpdateData* data,
                       UpdateLogCallback log, void* log_context) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (source == nullptr || destination == nullptr || data == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    return UpdcomGuardNoMemory([&] {
        // The managers read the settings; this copy only carries the caller's log context.
        UpdateData settings = *data;
        settings.logContext = log_context;
        const int status = DownloadOnce(source, destination, settings, log);
        if (status != UPDATE_OK || !settings.installMode) return status;
        return Unpack(destination, settings, log);
    });
}

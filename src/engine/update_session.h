// The update session: everything one front end's update cycles share.
//
// A session holds its own copy of the settings, the managers that fetch, unpack and patch files,
// the server-selection state, the download progress record handed to the callbacks, and the
// results and lists that the check, download and install steps pass on to each other. The public
// operations on it are declared in engine/update.h; this header is for the engine's own files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "base/kx_string.h"
#include "common/string_map.h"
#include "common/update_log_sink.h"
#include "common/update_records.h"
#include "engine/update_servers.h"
#include "engine/update_settings_copy.h"
#include "transfer/archive_manager.h"
#include "transfer/cache_manager.h"
#include "transfer/download_manager.h"
#include "transfer/module_table.h"
#include "transfer/patch_manager.h"

// Owning handle of a download manager.
struct UpdateDownloadManagerRelease {
    void operator()(UpdateDownloadManager* manager) const noexcept {
        UpdateDownloadManagerUninit(&manager);
    }
};
using UpdateDownloadManagerPtr = std::unique_ptr<UpdateDownloadManager, UpdateDownloadManagerRelease>;

struct UpdateArchiveManagerRelease {
    void operator()(UpdateArchiveManager* manager) const noexcept {
        UpdateArchiveManagerUninit(&manager);
    }
};
using UpdateArchiveManagerPtr = std::unique_ptr<UpdateArchiveManager, UpdateArchiveManagerRelease>;

struct UpdatePatchManagerRelease {
    void operator()(UpdatePatchManager* manager) const noexcept {
        UpdatePatchManagerUninit(&manager);
    }
};
using UpdatePatchManagerPtr = std::unique_ptr<UpdatePatchManager, UpdatePatchManagerRelease>;

// The cache manager's temporary directory is removed before the manager is released.
struct UpdateCacheManagerRelease {
    void operator()(cache_manager* manager) const noexcept {
        cache_manager_cleanup(manager);
        cache_manager_destroy(&manager);
    }
};
using UpdateCacheManagerPtr = std::unique_ptr<cache_manager, UpdateCacheManagerRelease>;

// Bits of UpdateSession::flags.
inline constexpr uint32_t UPDATE_SESSION_MERGE_DEFINITIONS = 0x1;
inline constexpr uint32_t UPDATE_SESSION_DEFINITION_FILES_FETCHED = 0x2;

struct UpdateSession final : public UpdateDownloadClient {
    UpdateSession() = default;
    UpdateSession(const UpdateSession&) = delete;
    UpdateSession& operator=(const UpdateSession&) = delete;
    ~UpdateSession();

    // The Host-header text of the server being used (download manager client).
    KX_string HostHeaderText() const override { return servers.Current().hostText; }

    // The session's copy of the settings, as the managers and steps read it.
    UpdateData& data() { return settings.data(); }
    const UpdateData& data() const { return settings.data(); }

    UpdateCallbacks callbacks{};
    const UpdateData* callerData = nullptr;  // the caller's record: not owned
    UpdateSettingsCopy settings;
    UpdateLogSink log;

    UpdateDownloadManagerPtr downloadManager;
    UpdateArchiveManagerPtr archiveManager;
    UpdatePatchManagerPtr patchManager;
    UpdateCacheManagerPtr cacheManager;
    // Per-module data (policy, type, version, definition-update data), keyed by upper-case name.
    UpdateModuleTable modules;

    // Server selection: the chosen server (its base, Host text and the address to connect to).
    UpdateServerSelection servers;
    bool keepServer = false;
    bool changeServer = false;
    int internetProtocol = 1;

    // Names taken from the product file.
    KX_string archiveExt;
    KX_string infoExt;
    KX_string productInfoDir;

    UpdateDownloadProgress progress{};
    // Owner of the "genericE" element of downloads that are not taken from an index.
    pugi::xml_document genericElement;

    bool upToDate = true;
    bool masterCompared = false;
    bool mirror = false;
    uint32_t flags = 0;
    int selfupdateResult = 0;

    KX_string programDir;
    // Temporary index names: (final path, temporary path).
    std::vector<std::pair<KX_string, KX_string>> tempNames;
    bool useTempNames = false;
    // Working copies of the server list and the peak-handling list that selection consumes.
    KX_string workServers;
    KX_string workPeakServers;
    // The index tree while a check builds it.
    std::unique_ptr<pugi::xml_document> indexTree;
    // Module names to update (upper case, no duplicates) and the dependency map (a module name ->
    // the modules that depend on it, separated by ",").
    std::vector<std::string> moduleNames;
    UpdcomStringMap dependMap;
    std::vector<std::string> updatedFiles;
    // Files that the program started by a selfupdate removes (filled by the backup phase).
    std::vector<std::string> backupFiles;
    // The MODULE elements of the tree being installed, in document order.
    std::vector<pugi::xml_node> installModules;
    bool rolledBack = false;
};

// Frees the progress record's texts and clears it; its element is set to null.
void UpdateSessionClearProgress(UpdateSession* session);
// Clears the progress counters (bytes and files) and keeps the rest.
void UpdateSessionClearCounters(UpdateSession* session);
// Points the progress record's element at a fresh "genericE" element.
void UpdateSessionUseGenericElement(UpdateSession* session);
// Logs (error, 522, message 31) and returns 522 when a callback answered non-zero.
int UpdateSessionCancelled(const UpdateSession* session);
// Calls a file, chunk or done callback (when given) with the progress record: 0, or 522 (logged)
// when it answers non-zero.
int UpdateSessionNotify(UpdateSession* session, UpdateProgressCallback callback);

// Unpacks a fetched archive into the same path without its last extension (archive manager).
int UpdateSessionUnpack(UpdateSession* session, const KX_string& archive);
// Empties the server-selection state (names and addresses left, counts, peak mode).
void UpdateSessionResetServerSelection(UpdateSession* session);
// Records the modules of a checked info file in the module cache (0, 604 or an error code).
int UpdateSessionCacheDump(UpdateSession* session, const KX_string& infoFile);
// Moves the descriptions of a successful check into the cache (603 on failure, logged).
int UpdateSessionCommitCache(UpdateSession* session);
// Starts the module cache afresh for a new check (after 604).
int UpdateSessionRestartCache(UpdateSession* session);

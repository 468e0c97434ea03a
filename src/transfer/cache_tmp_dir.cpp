/*
 * Creates and removes the cache manager's temporary directory. CacheTmpDirMake reuses tmpCacheDir
 * while it is still a directory; otherwise it generates a new name under the cache directory,
 * removes any leftover entry with that name, creates the directory and only then records it.
 * cache_manager_cleanup removes the whole tree and forgets the path. Both return system error
 * numbers.
 */
#include "transfer/cache_tmp_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/kx_cstring.h"
#include "common/path_util.h"
#include "common/temp_names.h"
#include "common/update_codes.h"

namespace {

bool entry_exists(const KX_string& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link counts as an existing entry and is never
    // taken for a directory.
    return ::lstat(path.c_str(), &info) == 0;
}

bool is_directory(const KX_string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int remove_tree(const KX_string& directory) {
    KX_pool* raw = nullptr;
    if (KX_pool_create(&raw) != 0) return ENOMEM;
    const KX_pool_ptr pool(raw);
    // Entries that are already gone do not count as a failure.
    return KX_dir_remove_recursive(directory, pool.get(), KX_DIR_REMOVE_IGNORE_MISSING);
}

int log_directory_failure(const cache_manager& manager, const KX_string& path, int error) {
    manager.log.log(UPDATE_LOG_ERROR, error, 9, {path.c_str(), std::strerror(error)});
    return error;
}

}  // namespace

int CacheTmpDirMake(cache_manager* manager) {
    // A directory that has vanished from the disk is replaced by a new one instead of being
    // reused.
    if (!manager->tmpCacheDir.empty() && is_directory(manager->tmpCacheDir)) return 0;
    KX_string directory = manager->cacheDir;
    UpdcomPathUtilsReplaceToSep(&directory, '/');
    const int chosen = UpdcomUtilsGenerateTempDirectory(&directory, CACHE_MANAGER_TMP_PREFIX);
    // No temporary path exists yet, so the failure is logged with the cache directory.
    if (chosen != 0) return log_directory_failure(*manager, manager->cacheDir, chosen);
    // A directory that an earlier run left behind may hold descriptions of a check that never
    // succeeded: start it empty.
    if (entry_exists(directory)) {
        const int removed = remove_tree(directory);
        if (removed != 0) return log_directory_failure(*manager, directory, removed);
    }
    if (::mkdir(directory.c_str(), 0777) != 0) {
        // EIO stands in for a zero errno, so a failed mkdir never returns 0.
        return log_directory_failure(*manager, directory, errno != 0 ? errno : EIO);
    }
    // The path is recorded only after mkdir succeeds, so any earlier failure leaves tmpCacheDir as
    // it was.
    manager->tmpCacheDir = directory;
    return 0;
}

int cache_manager_cleanup(cache_manager* manager) {
    if (manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    if (manager->tmpCacheDir.empty()) return UPDATE_OK;
    // A path that no longer exists is simply forgotten.
    if (entry_exists(manager->tmpCacheDir)) {
        const int removed = remove_tree(manager->tmpCacheDir);
        if (removed != 0) {
            manager->log.log(UPDATE_LOG_WARNING, removed, 164,
                             {manager->tmpCacheDir.c_str(), std::strerror(removed)});
            // On failure the path is kept, so a later cleanup can try again.
            return removed;
        }
    }
    manager->tmpCacheDir = KX_string();
    return UPDATE_OK;
}

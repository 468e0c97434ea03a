// Making and removing the working directories of a run.
#include "tool/skarpel_directories.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/kx_file_dir.h"
#include "common/path_util.h"
#include "logging/log_calls.h"
#include "tool/skarpel_data.h"

namespace {

constexpr int kLevelDebug = 0;
constexpr int kLevelError = 5;
constexpr int kMessageDirectoryFailed = 9;
constexpr int kMessageRemoveFailed = 164;
constexpr mode_t kPrivateDirectory = 0700;

// Only the directory-creation message is logged at error level; the removal message 164 goes out
// at debug level, so a failed clean-up does not show as an error.
void log_directory_error(int message, const char* path, int error) {
    Log2(nullptr, 0, message == kMessageDirectoryFailed ? kLevelError : kLevelDebug, error,
         message, path, std::strerror(error));
}

void remove_made_directory(const KX_string& directory, bool made, KX_pool* pool) {
    // Removes nothing this run did not make, and nothing when the path is empty; a directory that
    // is already gone (ENOENT) is not logged.
    if (!made || directory.empty()) return;
    const int result = KX_dir_remove_recursive(directory, pool, KX_DIR_REMOVE_IGNORE_MISSING);
    if (result != 0 && result != ENOENT) {
        log_directory_error(kMessageRemoveFailed, directory.c_str(), result);
    }
}

}  // namespace

int SkarpelMakeFreshDirectory(const KX_string& parent, const char* prefix, KX_string* out) {
    KX_string path = parent;
    KX_string name = KX_string::from(prefix);
    if (!KX_string_append_cstr(&name, "XXXXXX")) return ENOMEM;
    int result = UpdcomUtilsCreatePath(&path, name);
    // Any failure to join parent and name is reported as ENOMEM, whatever code the join returned.
    if (result != 0) return ENOMEM;
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable copy; *out is set from
    // that copy only on success.
    std::string buffer = path.str();
    // mkdtemp makes the directory exclusively with mode 0700 and tries other names on a clash.
    if (::mkdtemp(buffer.data()) == nullptr) {
        result = errno;
        log_directory_error(kMessageDirectoryFailed, path.c_str(), result);
        return result;
    }
    *out = KX_string::from(buffer);
    return 0;
}

int SkarpelMakeDirectoryIfMissing(const KX_string& path) {
    if (::mkdir(path.c_str(), kPrivateDirectory) == 0) return 0;
    int result = errno;
    struct stat info {};
    // On EEXIST, lstat decides: a real directory is accepted, while a file or a link (even one to
    // a directory) becomes ENOTDIR; if lstat itself fails, EEXIST is returned.
    if (result == EEXIST && ::lstat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return 0;
        result = ENOTDIR;
    }
    log_directory_error(kMessageDirectoryFailed, path.c_str(), result);
    return result;
}

bool SkarpelPathIsFree(const KX_string& path) {
    struct stat info {};
    // Any lstat error other than ENOENT, such as a permission error, counts as not free.
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

void SkarpelCleanDirectories(SkarpelData* data, int mode) {
    if ((mode & SKARPEL_CLEAN_BACKUP) != 0) {
        remove_made_directory(data->backupDirectory, data->backupDirectoryMade, data->pool.get());
        // The made flag is cleared even when removal failed, so a later clean does not retry it.
        data->backupDirectoryMade = false;
    }
    if ((mode & SKARPEL_CLEAN_STAGING) != 0) {
        remove_made_directory(data->stagingDirectory, data->stagingDirectoryMade,
                              data->pool.get());
        data->stagingDirectoryMade = false;
    }
}

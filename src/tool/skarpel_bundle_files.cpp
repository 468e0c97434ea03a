// File steps around the bundle archive.
#include "tool/skarpel_bundle_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/kx_unique_handle.h"
#include "common/path_util.h"
#include "engine/update.h"
#include "logging/log_calls.h"
#include "tool/skarpel_data.h"
#include "tool/skarpel_platform.h"

namespace {

constexpr int kLevelDebug = 0;
constexpr int kLevelError = 5;
constexpr int kMessageOpenFailed = 0;
constexpr int kMessageDirectoryFailed = 9;
constexpr int kMessageCopyFailed = 102;
constexpr int kMessageCopied = 120;
constexpr int kMessageMasterIndexFailed = 165;
constexpr int kMasterIndexFailed = 8;
constexpr int kCopyFailed = 9;

// Makes the parent directories of a file (0755). 0, or the system error (message 9 logged).
int make_parents(const std::filesystem::path& file) {
    // create_directories treats existing directories as success, so repeated calls do no harm. A
    // failure is logged as message 9 with the parent path, and the system error is returned.
    std::error_code error;
    const std::filesystem::path parent = file.parent_path();
    // A bare file name has no parent part, so nothing is made.
    if (parent.empty()) return 0;
    // New directories get 0777 less the file-creation mask (0755 as a rule); existing ones, such
    // as the private staging directory, keep their permissions.
    std::filesystem::create_directories(parent, error);
    if (error) {
        Log2(nullptr, 0, kLevelError, error.value(), kMessageDirectoryFailed, parent.c_str(),
             error.message().c_str());
        return error.value();
    }
    return 0;
}

}  // namespace

int SkarpelProcessIdxFiles(SkarpelData* data) {
    KX_string name;
    PathGetLast(&name, data->masterIdxPath, '/');
    KX_string path = data->stagingDirectory;
    // The master index file keeps the last component of masterIdxPath and goes directly into the
    // staging directory. 12 comes back when that path cannot be built.
    if (UpdcomUtilsCreatePath(&path, name) != 0) return 12;
    if (make_parents(path.str()) != 0) {
        Log0(nullptr, 0, kLevelError, kMasterIndexFailed, kMessageMasterIndexFailed);
        return kMasterIndexFailed;
    }
    // The file is created empty or truncated, with mode 0600, and the handle closes it at once.
    // O_NOFOLLOW makes the open fail when the name is a symbolic link.
    KX_unique_fd file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
        const int error = errno;
        Log2(nullptr, 0, kLevelError, error, kMessageOpenFailed, path.c_str(), std::strerror(error));
        Log0(nullptr, 0, kLevelError, kMasterIndexFailed, kMessageMasterIndexFailed);
        return kMasterIndexFailed;
    }
    return 0;
}

int SkarpelUtilsPathSplit(const KX_string& text, KX_string* left, KX_string* right, int index) {
    if (index < 0) return 22;
    const std::string_view view = text.view();
    size_t position = std::string_view::npos;
    // The loop finds the (index + 1)-th slash. "a/b/c/d" gives "a/b" and "c/d" with index 1, and
    // "a" and "b/c/d" with index 0. Too few slashes return 22.
    for (int number = 0; number <= index; ++number) {
        position = view.find('/', position == std::string_view::npos ? 0 : position + 1);
        if (position == std::string_view::npos) return 22;
    }
    *left = KX_string::from(view.substr(0, position));
    *right = KX_string::from(view.substr(position + 1));
    return 0;
}

int SkarpelInfoFileDataSet(SkarpelData* data) {
    KX_string directory;
    KX_string name;
    // The split is at the second slash, so "x/y/info.xml" gives the directory "x/y" and the name
    // "info.xml". The copy name is then "sk_info.xml" and the copy path "x/y/sk_info.xml".
    const int result = SkarpelUtilsPathSplit(data->infoFilePath, &directory, &name, 1);
    if (result != 0) return result;
    data->infoFileCopyName = KX_string::from("sk_");
    KX_string_append(&data->infoFileCopyName, name);
    data->infoFileCopyPath = directory;
    KX_string_append_cstr(&data->infoFileCopyPath, "/");
    KX_string_append(&data->infoFileCopyPath, data->infoFileCopyName);
    // The temporary copy goes under the temp directory, at a path built from the same directory
    // and the "sk_" name.
    PathMergeSmart(&data->infoFileTempPath, data->tempDirectory, directory, data->infoFileCopyName,
                   KX_string(), KX_string());
    data->infoFileStagingPath = data->stagingDirectory;
    UpdcomUtilsCreatePath(&data->infoFileStagingPath, name);
    return 0;
}

int SkarpelInfoFileDownload(SkarpelData* data, UpdateSession* session) {
    // On other platforms this step succeeds without setting any info-file path.
    if (!SkarpelHelperIsWin32GenericPlatform(data->platform)) return 0;
    const int result = SkarpelInfoFileDataSet(data);
    if (result != 0) return result;
    const UpdateServerSpec spec{nullptr, nullptr, UPDATE_SERVER_ORDER_RANDOM, 0};
    return UpdateSessionDownloadFileEx(session, &spec, data->infoFileCopyPath.c_str(),
                                       data->infoFileTempPath.c_str());
}

int SkarpelInfoFileInstall(SkarpelData* data) {
    if (!SkarpelHelperIsWin32GenericPlatform(data->platform)) return 0;
    // This relies on the temporary and staging paths that SkarpelInfoFileDataSet sets during the
    // download step.
    return SkarpelUtilsCopyFile(data->infoFileTempPath, data->infoFileStagingPath);
}

int SkarpelUtilsCopyFile(const KX_string& source, const KX_string& destination) {
    const std::filesystem::path target = destination.str();
    if (make_parents(target) != 0) return kCopyFailed;
    std::error_code error;
    std::filesystem::copy_file(source.str(), target,
                               std::filesystem::copy_options::overwrite_existing, error);
    // Permissions are set to 0755 only after a successful copy. A failure of either step is logged
    // as message 102 and returns 9.
    if (!error) std::filesystem::permissions(target, std::filesystem::perms(0755), error);
    if (error) {
        Log3(nullptr, 0, kLevelError, error.value(), kMessageCopyFailed, source.c_str(),
             destination.c_str(), error.message().c_str());
        return kCopyFailed;
    }
    Log2(nullptr, 0, kLevelDebug, 0, kMessageCopied, source.c_str(), destination.c_str());
    return 0;
}

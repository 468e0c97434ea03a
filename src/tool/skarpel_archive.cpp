// The bundle archive writer over minizip.
#include "tool/skarpel_archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/kx_unique_handle.h"
#include "common/path_util.h"
#include "logging/log_calls.h"
#include "tool/skarpel_data.h"
#include "tool/skarpel_platform.h"

namespace {

// The levels and message numbers passed to the logging calls; they only pick which entry is
// logged.
constexpr int kLevelInfo = 2;
constexpr int kLevelError = 5;
constexpr int kMessageOpenFailed = 0;
constexpr int kMessageReadFailed = 1;
constexpr int kMessageWriteFailed = 2;
constexpr int kMessageDirectoryOpenFailed = 144;
constexpr int kMessageEntryFailed = 2038;
constexpr int kMessageArchiveFailed = 2039;
constexpr int kMessageArchiveWritten = 2040;
constexpr int kMessageEntryNameRefused = 2043;
constexpr int kMessageInterrupted = 2044;
constexpr int kMessageRenameFailed = 2045;
// Each file is copied through one buffer of this size, which the writer owns and reuses for every
// entry.
constexpr size_t kBufferSize = 16384;
// From this size on an entry needs the zip64 extension.
constexpr off_t kZip64Size = 0xffffffffLL;

// Used as the handle's deleter, so an archive left open on an early return is still closed,
// without a comment.
int close_archive_no_comment(zipFile zip) { return zipClose(zip, nullptr); }
using ZipArchive = KX_unique_handle<zipFile, close_archive_no_comment>;

std::string number(int value) { return std::to_string(value); }

// Names that another system would read differently are refused: a backslash is a separator on
// Windows, and control characters have no business in a file name of the bundle.
bool entry_name_acceptable(const std::string& name) {
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '\\' || byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

// Adds a directory tree to one open zip archive. The caller owns the archive handle; the writer
// only opens and closes entries in it, and names archive_name_ in its logs.
class BundleZipWriter {
public:
    BundleZipWriter(KX_Logger* appender, int callback_id, zipFile zip, std::string archive_name)
        : appender_(appender), callback_id_(callback_id), zip_(zip),
          archive_name_(std::move(archive_name)), buffer_(kBufferSize) {}

    // Walks the directory depth first in the system's order; the first failure ends the walk.
    int add_directory(const std::string& path, const std::string& prefix) {
        KX_unique_dir directory(::opendir(path.c_str()));
        if (!directory) {
            const int error = errno;
            log(kMessageDirectoryOpenFailed, error, {path.c_str(), std::strerror(error)});
            return error;
        }
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(directory.get());
            if (entry == nullptr) {
                const int error = errno;
                if (error == 0) return 0;
                log(kMessageReadFailed, error, {path.c_str(), std::strerror(error)});
                return error;
            }
            const std::string name = entry->d_name;
            // Skipping "." and ".." keeps the walk inside the tree. A file "b" in the subdirectory
            // "a" gets the entry name "a/b".
            if (name == "." || name == "..") continue;
            const int result = add_entry(path + "/" + name, prefix.empty() ? name : prefix + "/" + name);
            if (result != 0) return result;
        }
    }

private:
    int add_entry(const std::string& path, const std::string& relative) {
        // The flag is checked before each entry, so an interruption ends the walk at the next file
        // or directory with EINTR.
        if (globalSkarpelCtx.interrupted != 0) {
            log(kMessageInterrupted, EINTR, {});
            return EINTR;
        }
        struct stat info {};
        // lstat does not follow links, so a symbolic link fails the next test and is skipped with
        // result 0, adding no entry.
        if (::lstat(path.c_str(), &info) != 0) {
            const int error = errno;
            log(kMessageOpenFailed, error, {path.c_str(), std::strerror(error)});
            return error;
        }
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return 0;
        // The whole relative name is checked, so a refused character in a directory name refuses
        // that directory and ends the walk.
        if (!entry_name_acceptable(relative)) {
            log(kMessageEntryNameRefused, EINVAL, {path.c_str()});
            return EINVAL;
        }
        if (S_ISDIR(info.st_mode)) return add_directory(path, relative);
        return add_file(path, relative);
    }

    int add_file(const std::string& path, const std::string& relative) {
        // O_NOFOLLOW makes the open fail if the path became a link after the lstat. fstat takes
        // the size from the opened file itself.
        KX_unique_fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!file || ::fstat(file.get(), &info) != 0) {
            const int error = errno;
            log(kMessageOpenFailed, error, {path.c_str(), std::strerror(error)});
            return error;
        }
        // No file-info record: minizip then writes a DOS date and time of 0 and no attributes,
        // so that the same files always give the same archive.
        const int zip64 = info.st_size >= kZip64Size ? 1 : 0;
        // A negative window size writes raw deflate data, the form that zip entries hold. The
        // zip64 flag is set only for files of 0xffffffff bytes or more.
        int result = zipOpenNewFileInZip3_64(zip_, relative.c_str(), nullptr, nullptr, 0, nullptr, 0,
                                             nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0,
                                             -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                             nullptr, 0, zip64);
        if (result != ZIP_OK) {
            log(kMessageEntryFailed, result, {"zipOpenNewFileInZip3_64", number(result).c_str()});
            return result;
        }
        result = copy_into_entry(file.get(), path);
        // The entry is closed even after a failed copy. A copy failure keeps its own result; the
        // close result is used only when the copy worked.
        const int closed = zipCloseFileInZip(zip_);
        if (result == 0 && closed != ZIP_OK) {
            log(kMessageWriteFailed, closed, {archive_name_.c_str(), number(closed).c_str()});
            result = closed;
        }
        return result;
    }

    int copy_into_entry(int file, const std::string& path) {
        for (;;) {
            const ssize_t got = ::read(file, buffer_.data(), buffer_.size());
            // A read broken by a signal is retried, unless the run is flagged as interrupted. In
            // that case EINTR is logged as a read failure and returned.
            if (got < 0 && errno == EINTR && globalSkarpelCtx.interrupted == 0) continue;
            if (got < 0) {
                const int error = errno;
                log(kMessageReadFailed, error, {path.c_str(), std::strerror(error)});
                return error;
            }
            if (got == 0) return 0;
            const int written = zipWriteInFileInZip(zip_, buffer_.data(), static_cast<unsigned>(got));
            if (written != ZIP_OK) {
                log(kMessageWriteFailed, written, {path.c_str(), number(written).c_str()});
                return written;
            }
        }
    }

    // Chooses the logging call by argument count; arguments after the second are not passed. Every
    // message goes at error level.
    void log(int message, int status, std::initializer_list<const char*> args) const {
        const std::vector<const char*> a(args);
        switch (a.size()) {
        case 0: Log0(appender_, callback_id_, kLevelError, status, message); break;
        case 1: Log1(appender_, callback_id_, kLevelError, status, message, a[0]); break;
        default: Log2(appender_, callback_id_, kLevelError, status, message, a[0], a[1]); break;
        }
    }

    KX_Logger* appender_;
    int callback_id_;
    zipFile zip_;
    std::string archive_name_;
    std::vector<char> buffer_;
};

// A new, empty file next to the archive, readable as the user's file-creation mask allows.
int make_temporary_archive(const std::string& archive, std::string* temporary) {
    // mkostemp fills in the six X characters and creates the file with mode 0600. The file sits
    // next to the archive, so the later rename stays on one file system.
    std::string name = archive + ".tmp-XXXXXX";
    KX_unique_fd file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file) return errno;
    // umask can only be read by setting it, so it is set to 0 and restored at once. The file then
    // gets 0666 less the mask, which is 0644 under a mask of 022.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.get(), 0666 & ~mask) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        return error;
    }
    *temporary = name;
    return 0;
}

int write_archive(KX_Logger* appender, int callback_id, const std::string& archive,
                  const std::string& temporary, const std::string& directory) {
    // APPEND_STATUS_CREATE writes a new archive over the empty temporary file.
    ZipArchive zip(zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE));
    if (!zip) {
        Log1(appender, callback_id, kLevelError, -1, kMessageArchiveFailed, archive.c_str());
        return -1;
    }
    // The writer logs the temporary name, because that is the file being written.
    int result = BundleZipWriter(appender, callback_id, zip.get(), temporary)
                     .add_directory(directory, std::string());
    // Closing writes the central directory, so a full disk often shows only here.
    const int closed = zipClose(zip.release(), nullptr);
    if (result == 0 && closed != ZIP_OK) {
        Log2(appender, callback_id, kLevelError, closed, kMessageWriteFailed, temporary.c_str(),
             number(closed).c_str());
        result = closed;
    }
    return result;
}

}  // namespace

int SkarpelZipDir(KX_Logger* appender, int callback_id, const KX_string& archive_path,
                  const KX_string& directory) {
    // An empty directory name returns 22 before any file is made.
    if (directory.empty()) return 22;
    const std::string archive = archive_path.str();
    std::string temporary;
    // The cause from make_temporary_archive is not passed on; the caller gets -1 and the
    // archive-failed message.
    if (make_temporary_archive(archive, &temporary) != 0) {
        Log1(appender, callback_id, kLevelError, -1, kMessageArchiveFailed, archive.c_str());
        return -1;
    }
    int result = write_archive(appender, callback_id, archive, temporary, directory.str());
    // rename replaces any earlier archive in one step, so the archive path holds either the old
    // archive or the complete new one.
    if (result == 0 && ::rename(temporary.c_str(), archive.c_str()) != 0) {
        result = errno;
        Log3(appender, callback_id, kLevelError, result, kMessageRenameFailed, temporary.c_str(),
             archive.c_str(), std::strerror(result));
    }
    // This is also reached after a failed rename, so the temporary file is removed on every
    // failure path.
    if (result != 0) ::unlink(temporary.c_str());
    return result;
}

int SkarpelHelperCreateArchive(SkarpelData* data) {
    if (data->engineKind == SKARPEL_ENGINE_NEXT &&
        SkarpelHelperIsWin32GenericPlatform(data->platform)) {
        // The next-generation info file carries an "x" in front of its name on the server; the
        // machines that update from the bundle look for it under the plain name.
        KX_string name;
        PathGetLast(&name, data->infoFileStagingPath, '/');
        // A staging path ending in "/xinfo" is renamed to end in "/info". A name without a leading
        // "x" is left as it is.
        if (!name.empty() && name.c_str()[0] == 'x') {
            KX_string plain = data->infoFileStagingPath;
            PathRemoveLast(&plain, '/');
            KX_string_append_cstr(&plain, "/");
            KX_string_append_cstr(&plain, name.c_str() + 1);
            if (::rename(data->infoFileStagingPath.c_str(), plain.c_str()) != 0) {
                const int error = errno;
                Log3(nullptr, 0, kLevelError, error, kMessageRenameFailed,
                     data->infoFileStagingPath.c_str(), plain.c_str(), std::strerror(error));
                return error;
            }
        }
    }
    const int result = SkarpelZipDir(nullptr, 0, data->archivePath, data->stagingDirectory);
    if (result == 0) {
        Log1(nullptr, 0, kLevelInfo, 0, kMessageArchiveWritten, data->archivePath.c_str());
    }
    return result;
}

// Copying the entries directly inside a directory, as the pretest's copy of an installation.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/kx_file_dir.h"
#include "base/kx_unique_handle.h"
#include "engine/update_fs.h"
#include "engine/update_install_copy.h"
#include "engine/update_pretest.h"
#include "engine/update_session.h"

namespace {

// Permission bits handed to KX_dir_make_recursive when the target directory of the copy is
// created.
constexpr mode_t kDirectoryMode = 0755;

// A copied link points to its target's last component: the copy is self-contained.
int copy_link(UpdateSession* session, const std::string& link, const std::string& copy) {
    // The buffer holds PATH_MAX bytes; readlink writes no terminating NUL, so the string is cut to
    // the returned length below.
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // A link that can no longer be read is skipped with 0, so the caller's loop goes on with the
    // next entry.
    if (length < 0) return 0;  // gone meanwhile
    target.resize(static_cast<size_t>(length));
    // Only the part after the last slash is kept: a link to "../lib/libfoo.so.1" is recreated as a
    // link to "libfoo.so.1", which resolves beside the copy.
    const size_t slash = target.find_last_of('/');
    if (slash != std::string::npos) target.erase(0, slash + 1);
    ::unlink(copy.c_str());
    // An entry already at the copy path was unlinked just before, because symlink fails on an
    // existing name; the unlink's own result is ignored.
    if (::symlink(target.c_str(), copy.c_str()) != 0) {
        session->log.log(UPDATE_LOG_ERROR, errno, 145, {copy.c_str(), target.c_str()});
        return UPDATE_ERR_PRETEST_COPY;
    }
    return UPDATE_OK;
}

// Copies only the entries lying directly in `source`. Links go through copy_link and regular files
// through UpdateInstallCopyFile; subdirectories and other kinds are passed over. The first failing
// entry ends the walk, and entries copied before it stay in place.
int copy_entries(UpdateSession* session, const std::string& source, const std::string& target) {
    KX_unique_dir directory(::opendir(source.c_str()));
    if (!directory) {
        // errno is saved at once, before strerror or the logger can change it.
        const int error = errno;
        session->log.log(UPDATE_LOG_ERROR, error, 144, {source.c_str(), std::strerror(error)});
        return UPDATE_ERR_PRETEST_COPY;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string from = source + '/' + name;
        const std::string to = target + '/' + name;
        struct stat info {};
        // lstat rather than stat, so a link is seen as a link and not as its target; an entry
        // removed between readdir and lstat is skipped.
        if (::lstat(from.c_str(), &info) != 0) continue;
        int result = UPDATE_OK;
        if (S_ISLNK(info.st_mode)) {
            result = copy_link(session, from, to);
        } else if (S_ISREG(info.st_mode)) {
            UpdateInstallCopy copy;
            copy.source = from;
            copy.target = to;
            // The copy is confined to the target directory, and a failure is reported as
            // UPDATE_ERR_PRETEST_COPY.
            copy.confinedTo = target;
            result = UpdateInstallCopyFile(session->log, copy, UPDATE_ERR_PRETEST_COPY);
        }
        if (result != UPDATE_OK) return result;
    }
    return UPDATE_OK;
}

}  // namespace

// Empty arguments are logged and rejected. An unreadable source counts as nothing to copy.
// Otherwise the target is created and filled inside UpdcomGuardNoMemory.
int UpdateHelperDirCopyRecursive(UpdateSession* session, const KX_string& source,
                                 const KX_string& target) {
    if (source.empty() || target.empty()) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_INVALID_ARGUMENT, 103);
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    // A missing or unreadable source reports success without creating the target.
    if (::access(source.c_str(), R_OK) != 0) return UPDATE_OK;
    return UpdcomGuardNoMemory([&] {
        const int made = KX_dir_make_recursive(target.c_str(), kDirectoryMode);
        if (made != 0) {
            // The nonzero status from KX_dir_make_recursive is passed to the failure log as the
            // error code.
            UpdateLogDirectoryFailure(session->log, made, target.str(), made);
            return UPDATE_ERR_PRETEST_COPY;
        }
        return copy_entries(session, source.str(), target.str());
    });
}

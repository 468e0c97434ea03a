/*
 * Reads whole files into memory and writes buffers out to files through raw POSIX descriptors.
 * read_to_end is the shared read loop, and write_temporary followed by a rename gives the atomic
 * replacement. Failing system calls are reported as errno values taken through last_error. The
 * parts that build strings run inside KX_guard_no_memory, which is given either ENOMEM or the log
 * sink's NoMemory for the out-of-memory case.
 */
#include "transfer/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"
#include "base/kx_write_all.h"
#include "common/update_codes.h"

namespace {

// errno, or EIO when a failing call left none.
int last_error() {
    // A failing call that leaves errno at 0 would otherwise read as success, so EIO keeps the
    // result non-zero.
    return errno != 0 ? errno : EIO;
}

// Reads from `fd` to its end, appending to *content.
int read_to_end(int fd, std::string* content) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read count of 0 is end of file. EINTR retries, so a signal never ends the read early.
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        // append can throw std::bad_alloc, which is why every caller runs this inside a no-memory
        // guard. On a read error, whatever was already appended stays in *content.
        content->append(buffer, static_cast<size_t>(got));
    }
}

// Writes the temporary file completely and durably; the caller renames it.
int write_temporary(const std::string& temporary, std::string_view content, mode_t mode) {
    // O_TRUNC empties a leftover temporary file from an interrupted call, and O_NOFOLLOW refuses a
    // symlink at that name.
    KX_unique_fd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid()) return last_error();
    // open applies `mode` only when it creates the file, and the umask reduces it, so fchmod sets
    // the exact mode even on a leftover file.
    int error = ::fchmod(fd.get(), mode) == 0 ? 0 : last_error();
    if (error == 0) error = KX_write_all(fd.get(), content.data(), content.size());
    // The data reaches the disk before the rename publishes it, so a crash cannot leave `path`
    // pointing at unwritten bytes.
    if (error == 0 && ::fsync(fd.get()) != 0) error = last_error();
    // release hands over the descriptor so that close's own error is checked. The first error
    // wins.
    if (::close(fd.release()) != 0 && error == 0) error = last_error();
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

}  // namespace

int UpdateReadWholeFile(const std::string& path, std::string* content) {
    if (content == nullptr) return EINVAL;
    KX_unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return last_error();
    // Cleared only after open succeeds, so a missing file leaves *content untouched.
    content->clear();
    return KX_guard_no_memory(ENOMEM, [&] { return read_to_end(fd.get(), content); });
}

int UpdateReplaceFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
    return KX_guard_no_memory(ENOMEM, [&] {
        const std::string temporary = path + ".tmp";
        const int error = write_temporary(temporary, content, mode);
        if (error != 0) return error;
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            // errno is taken before unlink, which could overwrite it.
            const int renamed = last_error();
            ::unlink(temporary.c_str());
            return renamed;
        }
        return 0;
    });
}

int UpdateHelperGetFileContent(const char* path, const UpdateLogSink& log, KX_string* content) {
    if (path == nullptr || content == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    KX_unique_fd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = last_error();
        log.log(UPDATE_LOG_ERROR, UPDATE_ERR_WHOLE_FILE_OPEN, 0, {path, std::strerror(error)});
        return UPDATE_ERR_WHOLE_FILE_OPEN;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        const int error = last_error();
        log.log(UPDATE_LOG_ERROR, UPDATE_ERR_WHOLE_FILE, 177, {path, std::strerror(error)});
        return UPDATE_ERR_WHOLE_FILE;
    }
    return KX_guard_no_memory([&] { return log.NoMemory(); }, [&] {
        std::string bytes;
        // The size is only a capacity hint. read_to_end still reads to the real end, and a size of
        // 0 works as well.
        bytes.reserve(static_cast<size_t>(info.st_size));
        const int error = read_to_end(fd.get(), &bytes);
        if (error != 0) {
            log.log(UPDATE_LOG_ERROR, UPDATE_ERR_WHOLE_FILE_READ, 1, {path, std::strerror(error)});
            return UPDATE_ERR_WHOLE_FILE_READ;
        }
        *content = KX_string::from(bytes);
        return UPDATE_OK;
    });
}

int UpdateHelperDumpBufferIntoFile(const KX_string& directory, const KX_string& name,
                                   std::string_view content, const UpdateLogSink& log) {
    if (directory.empty() || name.empty()) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] {
        std::string path = directory.str();
        // The empty check above makes back() valid. For example, "/d" and "/d/" both give
        // "/d/name".
        if (path.back() != '/') path += '/';
        path += name.view();
        KX_unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                               S_IRUSR | S_IWUSR | S_IRGRP));
        if (!fd.valid()) {
            const int error = last_error();
            log.log(UPDATE_LOG_ERROR, UPDATE_ERR_WHOLE_FILE_OPEN, 0,
                    {path.c_str(), std::strerror(error)});
            return UPDATE_ERR_WHOLE_FILE_OPEN;
        }
        int error = KX_write_all(fd.get(), content.data(), content.size());
        if (::close(fd.release()) != 0 && error == 0) error = last_error();
        if (error != 0) {
            log.log(UPDATE_LOG_ERROR, UPDATE_ERR_WHOLE_FILE_WRITE, 2,
                    {path.c_str(), std::strerror(error)});
            return UPDATE_ERR_WHOLE_FILE_WRITE;
        }
        return UPDATE_OK;
    });
}

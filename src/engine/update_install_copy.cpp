/*
 * Copies one file into the installation and converts index PROTECTION values to and from mode
 * bits. UpdateInstallCopyFile makes the target's directory and checks that, once links are
 * resolved, the directory lies under confinedTo. It then writes a temporary file there with O_EXCL
 * and O_NOFOLLOW, sets group and mode on that temporary, and renames it over the target. Group and
 * mode failures only log a warning. Every other failure removes the temporary and is logged under
 * the caller's code.
 */
#include "engine/update_install_copy.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/kx_unique_handle.h"
#include "base/kx_write_all.h"
#include "common/text_util.h"
#include "common/update_codes.h"
#include "base/kx_file_dir.h"
#include "engine/update_fs.h"

namespace {

// Copies with permissions 0755 before the index's own are applied.
constexpr mode_t kCopyMode = 0755;

// Both paths must exist and resolve to the same device and inode. A target that does not exist yet
// gives false, so the copy goes ahead.
bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The default group of installed files, when the machine has it. Looked up once: a lookup goes
// through every name service and costs more than copying a small file.
bool default_group(gid_t* group) {
    // The static initializer runs once per process, and a group that is missing is cached as
    // missing too.
    static const std::optional<gid_t> known = []() -> std::optional<gid_t> {
        const struct group* entry = ::getgrnam("kestrix");
        if (entry == nullptr) return std::nullopt;
        return entry->gr_gid;
    }();
    if (!known) return false;
    *group = *known;
    return true;
}

// Empty text means the default group. Otherwise the text must be a whole decimal from 0 to INT_MAX
// ("12a" or "-1" fail). A false result skips the chown.
bool parse_group(const std::string& text, gid_t* group) {
    if (text.empty()) return default_group(group);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < 0 || value > INT_MAX) return false;
    *group = static_cast<gid_t>(value);
    return true;
}

void log_failure(const UpdateLogSink& log, int code, int message, const std::string& first,
                 const std::string& second, int error) {
    char* reason = nullptr;
    UpdcomGenericsAprStrErrorConvert(&reason, error);
    if (second.empty()) {
        log.log(UPDATE_LOG_ERROR, code, message, {first.c_str(), reason});
    } else {
        log.log(UPDATE_LOG_ERROR, code, message, {first.c_str(), second.c_str(), reason});
    }
    UpdcomGenericsAprStrErrorFree(&reason);
}

// Writes the source into a new file beside the target (never following a planted link).
int write_temporary(const std::string& source, const std::string& temporary) {
    // Returns 0, or the errno-style code of the first failing step.
    KX_unique_fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return errno;
    KX_unique_fd out(::open(temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kCopyMode));
    if (!out) return errno;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(in.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A read interrupted by a signal is retried instead of ending the copy.
            if (errno == EINTR) continue;
            return errno;
        }
        if (count == 0) break;
        const int written = KX_write_all(out.get(), buffer, static_cast<size_t>(count));
        if (written != 0) return written;
    }
    // Sets the mode again explicitly, because the mode given to open is reduced by the umask.
    if (::fchmod(out.get(), kCopyMode) != 0) return errno;
    // The handle is released before close so it is not closed a second time. A close error is
    // reported because delayed write errors can surface there.
    const int closed = ::close(out.release());
    return closed == 0 ? 0 : errno;
}

// Group and permissions of the index, on the temporary file; failures are logged and do not
// stop the install (a run without root cannot change groups).
void warn_attribute(const UpdateLogSink& log, const std::string& target, const std::string& value,
                    int error) {
    char* reason = nullptr;
    UpdcomGenericsAprStrErrorConvert(&reason, error);
    log.log(UPDATE_LOG_WARNING, UPDATE_OK, 6, {target.c_str(), value.c_str(), reason});
    UpdcomGenericsAprStrErrorFree(&reason);
}

void apply_attributes(const UpdateLogSink& log, const UpdateInstallCopy& copy,
                      const std::string& temporary) {
    gid_t group = 0;
    if (parse_group(copy.group, &group) &&
        ::chown(temporary.c_str(), static_cast<uid_t>(-1), group) != 0) {
        warn_attribute(log, copy.target, copy.group, errno);
    }
    const int mode = UpdateProtectionToMode(copy.protection.c_str());
    // A PROTECTION that does not convert (-1) leaves the 0755 from the copy in place.
    if (mode >= 0 && ::chmod(temporary.c_str(), static_cast<mode_t>(mode)) != 0) {
        warn_attribute(log, copy.target, copy.protection, errno);
    }
}

// Both paths are canonicalized, so each must exist, and a resolution error counts as outside. The
// paths are compared component by component: /opt/app/bin is inside /opt/app, but /opt/app2 is
// not.
bool stays_confined(const std::string& directory, const std::string& root) {
    if (root.empty()) return true;
    std::error_code error;
    const auto real_directory = std::filesystem::canonical(directory, error);
    if (error) return false;
    const auto real_root = std::filesystem::canonical(root, error);
    if (error) return false;
    auto d = real_directory.begin();
    for (auto r = real_root.begin(); r != real_root.end(); ++r, ++d) {
        if (d == real_directory.end() || *d != *r) return false;
    }
    return true;
}

}  // namespace

// Only three hex digits are read (shifts 8, 4, 0). Example: "1604" is 0x644, giving digits 6, 4, 4
// and mode 0644 (420). Values above 0xFFF (4095), and any hex digit above 7 (such as 1664 =
// 0x680), give -1.
int UpdateProtectionToMode(const char* protection) {
    if (protection == nullptr || *protection == '\0') return -1;
    char* end = nullptr;
    const long value = std::strtol(protection, &end, 10);
    if (*end != '\0' || value < 0 || value > 0xFFF) return -1;
    // The hexadecimal digits are the octal digits of the mode.
    int mode = 0;
    for (int shift = 8; shift >= 0; shift -= 4) {
        const long digit = (value >> shift) & 0xF;
        if (digit > 7) return -1;
        mode = mode * 8 + static_cast<int>(digit);
    }
    return mode;
}

// Only the low nine permission bits are kept, so setuid, setgid and sticky bits are dropped.
// Example: 0644 gives 0x644 = 1604.
long UpdateModeToProtection(unsigned mode) {
    long value = 0;
    for (int shift = 6; shift >= 0; shift -= 3) value = value * 16 + ((mode >> shift) & 07);
    return value;
}

int UpdateInstallCopyFile(const UpdateLogSink& log, const UpdateInstallCopy& copy, int code) {
    if (same_file(copy.source, copy.target)) return UPDATE_OK;
    const size_t slash = copy.target.find_last_of('/');
    // A target with no '/' lives in the current directory.
    const std::string directory = slash == std::string::npos ? "." : copy.target.substr(0, slash);
    const int made = KX_dir_make_recursive(directory.c_str(), kCopyMode);
    if (made != 0) {
        log_failure(log, code, 9, directory, std::string(), made);
        return code;
    }
    // Confinement is checked after the directory exists, because canonicalizing needs an existing
    // path.
    if (!stays_confined(directory, copy.confinedTo)) {
        log.log(UPDATE_LOG_ERROR, code, 5, {copy.target.c_str(), copy.confinedTo.c_str()});
        return code;
    }
    // The pid in the name keeps two processes from sharing a temporary. Keeping it in the target's
    // directory keeps the rename within one file system.
    const std::string temporary = directory + "/.skarpel-" + std::to_string(::getpid()) + "-" +
                                  copy.target.substr(slash + 1);
    ::unlink(temporary.c_str());
    int error = write_temporary(copy.source, temporary);
    if (error == 0) {
        apply_attributes(log, copy, temporary);
        // The rename replaces the target in one step, so readers see either the old file or the
        // new one.
        if (std::rename(temporary.c_str(), copy.target.c_str()) != 0) error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        log_failure(log, code, 102, copy.source, copy.target, error);
        return code;
    }
    log.log(UPDATE_LOG_DEBUG, UPDATE_OK, 120, {copy.source.c_str(), copy.target.c_str()});
    return UPDATE_OK;
}

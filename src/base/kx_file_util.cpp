// Small file-system operations.
#include "base/kx_file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "base/kx_file_path.h"
#include "base/kx_no_memory.h"

namespace {

// The status of a path with links followed; false for a null or empty path and on any error.
bool stat_path(const char* path, struct stat* info) {
    return path != nullptr && path[0] != '\0' && ::stat(path, info) == 0;
}

bool has_type(const char* path, mode_t type) {
    struct stat info {};
    // Masking with S_IFMT compares only the file-type bits. Because stat follows links, a link to
    // a directory passes as a directory.
    return stat_path(path, &info) && (info.st_mode & S_IFMT) == type;
}

// errno, or `fallback` when the system left it at 0.
int error_or(int fallback) { return errno != 0 ? errno : fallback; }

// The current directory; 0 or the error number.
int current_directory(std::string* out) {
    return KX_guard_no_memory(ENOMEM, [&] {
        // The error_code overload reports failure through error instead of throwing. That leaves
        // only allocation failures for KX_guard_no_memory.
        std::error_code error;
        std::filesystem::path cwd = std::filesystem::current_path(error);
        if (error) return error.value();
        *out = cwd.string();
        return 0;
    });
}

}  // namespace

bool KX_fn_regular_file_exists(const KX_string& path) { return has_type(path.c_str(), S_IFREG); }
bool KX_fn_regular_file_exists(const char* path) { return has_type(path, S_IFREG); }
bool KX_fn_regular_file_exists_ex(const KX_string& path, KX_pool* /*pool*/) {
    return KX_fn_regular_file_exists(path);
}

bool KX_fn_dir_exists(const KX_string& path) { return has_type(path.c_str(), S_IFDIR); }
bool KX_fn_dir_exists(const char* path) { return has_type(path, S_IFDIR); }
bool KX_fn_dir_exists_ex(const KX_string& path, KX_pool* /*pool*/) {
    return KX_fn_dir_exists(path);
}

bool KX_fn_socket_file_exists(const KX_string& path) { return has_type(path.c_str(), S_IFSOCK); }
bool KX_fn_socket_file_exists(const char* path) { return has_type(path, S_IFSOCK); }
bool KX_fn_socket_file_exists_ex(const KX_string& path, KX_pool* /*pool*/) {
    return KX_fn_socket_file_exists(path);
}

int KX_file_access(const char* path, int mode) {
    if (path == nullptr) return EINVAL;
    errno = 0;
    // errno is zeroed first so error_or can tell whether access set one. EACCES is used when it
    // did not.
    return ::access(path, mode) == 0 ? 0 : error_or(EACCES);
}

int KX_file_realpath(KX_string* path) {
    if (path == nullptr || KX_string_is_empty(*path)) return EINVAL;
    // realpath requires a caller buffer of PATH_MAX bytes.
    char resolved[PATH_MAX];
    errno = 0;
    if (::realpath(path->c_str(), resolved) == nullptr) return error_or(EINVAL);
    struct stat info {};
    // The resolved path is checked again with stat. ENOENT stands in when that stat fails without
    // setting errno.
    if (::stat(resolved, &info) != 0) return error_or(ENOENT);
    KX_string value = KX_string::from(resolved);
    // resolved is an absolute path and never empty, so an empty value can only mean allocation
    // failed.
    if (value.empty()) return ENOMEM;
    *path = std::move(value);
    return 0;
}

int KX_file_link(const char* existing, const char* new_path) {
    // The status used when the system reports a failure without an error number.
    constexpr int kGeneralError = 20024;
    if (existing == nullptr || new_path == nullptr) return EINVAL;
    errno = 0;
    // kGeneralError is returned only when link fails without setting errno.
    return ::link(existing, new_path) == 0 ? 0 : error_or(kGeneralError);
}

int KX_file_fd_get(std::FILE* file, int* descriptor) {
    if (file == nullptr || descriptor == nullptr) return EINVAL;
    const int fd = ::fileno(file);
    // fileno gives a negative value for a stream with no descriptor.
    if (fd < 0) return EINVAL;
    *descriptor = fd;
    return 0;
}

KX_string KX_fn_get_cwd() {
    std::string cwd;
    // Any failure, including running out of memory, gives a default KX_string.
    if (current_directory(&cwd) != 0) return KX_string();
    return KX_string::from(cwd);
}

int KX_get_cwd(KX_string* out) {
    if (out == nullptr || out->is_null()) return EINVAL;
    std::string cwd;
    if (const int status = current_directory(&cwd); status != 0) return status;
    KX_string value = KX_string::from(cwd);
    // The stored directory always ends with '/'. "/home" becomes "/home/", and "/" stays "/".
    if (value.empty() || !KX_fn_add_path_separator(&value)) return ENOMEM;
    *out = std::move(value);
    return 0;
}

int KX_get_cwd_ex(KX_string* out, KX_pool* pool) {
    if (pool == nullptr) return EINVAL;
    return KX_get_cwd(out);
}

int KX_find_file_in_path(const std::vector<std::string>* directories, const char* name,
                         const char** found, KX_pool* pool) {
    if (directories == nullptr || name == nullptr || found == nullptr || pool == nullptr) {
        return EINVAL;
    }
    const size_t name_length = std::strlen(name);
    for (const std::string& directory : *directories) {
        // Example: "/usr/bin" and "ls" give 8 + 1 + 2 = 11 bytes, plus one for the terminator that
        // the second memcpy copies from name.
        const size_t length = directory.size() + 1 + name_length;
        // Each candidate takes fresh pool memory, even for directories that turn out not to hold
        // the file. None of it is given back here.
        auto* candidate = static_cast<char*>(pool->alloc(length + 1));
        if (candidate == nullptr) return ENOMEM;
        std::memcpy(candidate, directory.data(), directory.size());
        candidate[directory.size()] = '/';
        std::memcpy(candidate + directory.size() + 1, name, name_length + 1);
        *found = candidate;
        struct stat info {};
        if (::stat(candidate, &info) == 0) return 0;
    }
    *found = nullptr;
    return KX_STATUS_FILE_NOT_FOUND;
}

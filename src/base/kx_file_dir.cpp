// Directory listing and recursive directory removal.
//
// The removal walks the tree through directory descriptors (openat with O_NOFOLLOW, unlinkat),
// so a symbolic link met anywhere in the tree, even one swapped in while the walk runs, is
// removed as a link and never leads the walk outside the tree.
#include "base/kx_file_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "base/kx_file_util.h"
#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"

namespace {


constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_dot_entry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

KX_filetype type_of_mode(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return KX_FILETYPE_REG;
        case S_IFDIR: return KX_FILETYPE_DIR;
        case S_IFCHR: return KX_FILETYPE_CHR;
        case S_IFBLK: return KX_FILETYPE_BLK;
        case S_IFIFO: return KX_FILETYPE_PIPE;
        case S_IFLNK: return KX_FILETYPE_LNK;
        case S_IFSOCK: return KX_FILETYPE_SOCK;
        default: return KX_FILETYPE_UNKNOWN;
    }
}

// The entry's type without following links; asks the file system when the read did not say.
KX_filetype type_of_entry(int dir_fd, const dirent* entry) {
    switch (entry->d_type) {
        case DT_REG: return KX_FILETYPE_REG;
        case DT_DIR: return KX_FILETYPE_DIR;
        case DT_CHR: return KX_FILETYPE_CHR;
        case DT_BLK: return KX_FILETYPE_BLK;
        case DT_FIFO: return KX_FILETYPE_PIPE;
        case DT_LNK: return KX_FILETYPE_LNK;
        case DT_SOCK: return KX_FILETYPE_SOCK;
        default: break;
    }
    struct stat info {};
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return KX_FILETYPE_NOFILE;
    }
    return type_of_mode(info.st_mode);
}

struct Entry {
    std::string name;
    bool is_directory;
};

// The entries of the directory open as dir_fd, without "." and ".."; 0 or the error number.
int list_for_removal(int dir_fd, std::vector<Entry>* entries) {
    KX_unique_fd read_fd(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
    if (!read_fd) return errno;
    const KX_unique_dir dir(::fdopendir(read_fd.get()));
    if (!dir) return errno;
    read_fd.release();  // the directory stream owns it now
    return KX_guard_no_memory(ENOMEM, [&] {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) return errno;
            if (is_dot_entry(entry->d_name)) continue;
            entries->push_back({entry->d_name, type_of_entry(dir_fd, entry) == KX_FILETYPE_DIR});
        }
    });
}

bool counts_as_removed(int error, uint32_t flags) {
    return error == ENOENT && (flags & KX_DIR_REMOVE_IGNORE_MISSING) != 0;
}

// Removes everything inside the directory open as dir_fd; stops at the first failure.
int remove_contents(int dir_fd, uint32_t flags) {
    std::vector<Entry> entries;
    if (const int status = list_for_removal(dir_fd, &entries); status != 0) return status;
    for (const Entry& entry : entries) {
        const int status =
            kx_file_dir_detail::remove_entry(dir_fd, entry.name.c_str(), entry.is_directory, flags);
        if (status != 0) return status;
    }
    return 0;
}

std::string without_trailing_separators(const char* path) {
    std::string text(path);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

namespace kx_file_dir_detail {

int remove_entry(int dir_fd, const char* name, bool is_directory, uint32_t flags) {
    if (is_directory) {
        const int sub_fd = ::openat(dir_fd, name, kOpenDirectory);
        if (sub_fd >= 0) {
            {
                const KX_unique_fd sub(sub_fd);
                if (const int status = remove_contents(sub.get(), flags); status != 0) {
                    return status;
                }
            }
            if (::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0) return 0;
            return counts_as_removed(errno, flags) ? 0 : errno;
        }
        const int error = errno;
        if (counts_as_removed(error, flags)) return 0;
        // Anything but a link or file swapped in for the directory is a real failure.
        if (error != ELOOP && error != ENOTDIR) return error;
    }
    if (::unlinkat(dir_fd, name, 0) == 0) return 0;
    return counts_as_removed(errno, flags) ? 0 : errno;
}

}  // namespace kx_file_dir_detail

const char* KX_finfo_get_name(const KX_finfo* info) {
    if (info == nullptr) return nullptr;
    return info->name != nullptr ? info->name : info->fname;
}

int KX_dir_remove_recursive(const KX_string& directory, KX_pool* pool, uint32_t flags) {
    return KX_dir_remove_recursive(directory.is_null() ? nullptr : directory.c_str(), pool, flags);
}

int KX_dir_remove_recursive(const char* directory, KX_pool* pool, uint32_t flags) {
    if (directory == nullptr || directory[0] == '\0' || pool == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        const std::string path = without_trailing_separators(directory);
        const int fd = ::open(path.c_str(), kOpenDirectory);
        if (fd < 0) {
            const int error = errno;
            struct stat info {};
            // The directory itself being a link: its target is outside what was asked for.
            if (error == ELOOP && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
                return ENOTDIR;
            }
            return error;
        }
        {
            const KX_unique_fd top(fd);
            if (const int status = remove_contents(top.get(), flags); status != 0) return status;
        }
        return ::rmdir(path.c_str()) == 0 ? 0 : errno;
    });
}

int KX_dir_get_entries(const KX_string& directory, KX_dir_entry_filter filter, void* user_data,
                       KX_pool* pool, KX_strarray** list) {
    return KX_dir_get_entries(directory.is_null() ? nullptr : directory.c_str(), filter, user_data,
                              pool, list);
}

int KX_dir_get_entries(const char* directory, KX_dir_entry_filter filter, void* user_data,
                       KX_pool* pool, KX_strarray** list) {
    if (list == nullptr || pool == nullptr || !KX_fn_dir_exists(directory)) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        const KX_unique_dir dir(::opendir(directory));
        if (!dir) return errno;
        KX_strarray_ptr names(KX_strarray_make(0));
        if (names == nullptr) return ENOMEM;
        std::string prefix(directory);
        if (prefix.back() != '/') prefix += '/';
        // The listing ends at the first read that gives no entry, failed reads included.
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string full_path = prefix + entry->d_name;
            const KX_finfo info{type_of_entry(::dirfd(dir.get()), entry), entry->d_name,
                                full_path.c_str()};
            if (filter != nullptr && !filter(&info, user_data)) continue;
            const KX_string name = KX_string::from(KX_finfo_get_name(&info));
            if (name.empty() || !KX_dynarray_add(names.get(), name)) return ENOMEM;
        }
        *list = names.release();
        return 0;
    });
}

int KX_dir_make_recursive(const char* directory, mode_t mode) {
    if (directory == nullptr || directory[0] == '\0') return EINVAL;
    struct stat existing {};
    // Most calls find the directory in place: one stat instead of a mkdir per component.
    if (::stat(directory, &existing) == 0 && S_ISDIR(existing.st_mode)) return 0;
    return KX_guard_no_memory(ENOMEM, [&] {
        const std::string path(directory);
        size_t position = 0;
        while (position <= path.size()) {
            const size_t slash = path.find('/', position);
            const size_t end = slash == std::string::npos ? path.size() : slash;
            position = end + 1;
            if (end == 0) continue;  // the leading "/"
            const std::string prefix = path.substr(0, end);
            if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return errno;
        }
        struct stat info {};
        if (::stat(directory, &info) != 0) return errno;
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    });
}

#include "transfer/definition_library.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "common/update_codes.h"

namespace {

// Bits that let someone other than the owner change a file or a directory's entries.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

bool writable_by_others(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) != 0 || (status.st_mode & kWritableByOthers) != 0;
}

// The path with every symbolic link resolved, so that the file checked, the directory checked and
// the file loaded are one and the same. 0 or the system's error number.
int resolve(const std::string& path, std::string* real) {
    KX_unique_malloc resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return errno;
    *real = resolved.get();
    return 0;
}

// Where the library file is: 0 when it may be checked and loaded, else the loading result.
int check_location(const std::string& path, std::string* real) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? DOR_ADUATE_ERR_NOT_FOUND : errno;
    }
    if (const int resolved = resolve(path, real); resolved != 0) return resolved;
    const KX_unique_fd readable(::open(real->c_str(), O_RDONLY | O_CLOEXEC));
    if (!readable || !S_ISREG(status.st_mode)) return DOR_ADUATE_ERR_NOT_READABLE;
    const std::string directory = real->substr(0, real->rfind('/') + 1);
    if (writable_by_others(*real) || writable_by_others(directory)) {
        return DOR_ADUATE_ERR_UNSAFE_LOCATION;
    }
    return 0;
}

}  // namespace

int DorAduateLibraryLoad(const KX_string& directory, const char* file_name, const char* symbol,
                         const DorAduateLibraryCheck& check, DorAduateLibrary* library) {
    if (library == nullptr || file_name == nullptr || symbol == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        const std::string path = directory.str() + file_name;
        std::string real;
        if (const int located = check_location(path, &real); located != 0) return located;
        if (!check || !check(real.c_str())) return DOR_ADUATE_ERR_SIGNATURE;
        DorAduateLibraryHandle handle(::dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (!handle) return DOR_ADUATE_ERR_LOAD;
        void* entry = ::dlsym(handle.get(), symbol);
        if (entry == nullptr) return DOR_ADUATE_ERR_SYMBOL;
        library->handle = std::move(handle);
        library->entry = entry;
        return 0;
    });
}

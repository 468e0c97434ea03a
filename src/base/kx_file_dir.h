// Directory listing, recursive directory creation and removal.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "base/kx_cstring.h"
#include "base/kx_strarray.h"
#include "base/kx_string.h"

// Entry types, as a directory read reports them (links are not followed).
enum KX_filetype : uint32_t {
    KX_FILETYPE_NOFILE = 0,
    KX_FILETYPE_REG = 1,
    KX_FILETYPE_DIR = 2,
    KX_FILETYPE_CHR = 3,
    KX_FILETYPE_BLK = 4,
    KX_FILETYPE_PIPE = 5,
    KX_FILETYPE_LNK = 6,
    KX_FILETYPE_SOCK = 7,
    KX_FILETYPE_UNKNOWN = 127,
};

// What a directory read tells about one entry.
struct KX_finfo {
    KX_filetype filetype;
    const char* name;   // the entry's name
    const char* fname;  // its full path
};

// The entry's name, or its full path when it has no name; null for null information.
const char* KX_finfo_get_name(const KX_finfo* info);

// Flag of KX_dir_remove_recursive: an entry that vanished before it could be removed counts
// as removed.
inline constexpr uint32_t KX_DIR_REMOVE_IGNORE_MISSING = 0x1;

// Removes a directory with everything in it. Symbolic links are removed, never followed: a link
// inside the tree goes without its target, and a link given as the directory itself is refused
// with 20 (not a directory). The first failure stops the walk and is returned; what was not
// reached stays. 0; the error number; 22 for a null or empty path or a null pool. Backslashes
// are ordinary bytes of a name here.
int KX_dir_remove_recursive(const KX_string& directory, KX_pool* pool, uint32_t flags);
int KX_dir_remove_recursive(const char* directory, KX_pool* pool, uint32_t flags);

// Creates the directory and every missing parent with `mode` (less the process's umask); a
// directory that exists already is no error. 0; 20 when the path or a parent is not a directory;
// 22 for a null or empty path; the error number of the failing step.
int KX_dir_make_recursive(const char* directory, mode_t mode);

// Decides whether an entry is listed.
using KX_dir_entry_filter = bool (*)(const KX_finfo* info, void* user_data);

// Lists the names in a directory, "." and ".." included, in the order the system reads them;
// with a filter only the entries it accepts. *list receives a new string array (the caller
// destroys it). 0; 22 when the directory does not exist or an argument is null; the error
// number when it cannot be opened; 12 when memory runs out.
int KX_dir_get_entries(const KX_string& directory, KX_dir_entry_filter filter, void* user_data,
                       KX_pool* pool, KX_strarray** list);
int KX_dir_get_entries(const char* directory, KX_dir_entry_filter filter, void* user_data,
                       KX_pool* pool, KX_strarray** list);

namespace kx_file_dir_detail {
// Removes one entry of the directory open as dir_fd (a whole subtree for a directory), as the
// walk does; with KX_DIR_REMOVE_IGNORE_MISSING an entry that is gone counts as removed.
int remove_entry(int dir_fd, const char* name, bool is_directory, uint32_t flags);
}  // namespace kx_file_dir_detail

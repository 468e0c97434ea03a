// Small file-system operations: path type tests, access, real paths, links, the current
// directory and the search of a file along a list of directories.
//
// Status results are 0 or the system's error number (22 for invalid arguments).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/kx_cstring.h"
#include "base/kx_string.h"

// Returned by KX_find_file_in_path when no directory holds the file.
inline constexpr int KX_STATUS_FILE_NOT_FOUND = 70015;

// Type tests; symbolic links are followed. False for a null or empty path and on any error.
// The pool of the _ex forms is not needed and may be null.
bool KX_fn_regular_file_exists(const KX_string& path);
bool KX_fn_regular_file_exists(const char* path);
bool KX_fn_regular_file_exists_ex(const KX_string& path, KX_pool* pool);
bool KX_fn_dir_exists(const KX_string& path);
bool KX_fn_dir_exists(const char* path);
bool KX_fn_dir_exists_ex(const KX_string& path, KX_pool* pool);
bool KX_fn_socket_file_exists(const KX_string& path);
bool KX_fn_socket_file_exists(const char* path);
bool KX_fn_socket_file_exists_ex(const KX_string& path, KX_pool* pool);

// The system's access test (mode as for access(2)): 0, the error number (13 when the system
// gives none), 22 for a null path.
int KX_file_access(const char* path, int mode);
// Replaces *path by its absolute form without links, once that form is known to exist.
// 0, the error number, 22 for a null or empty path.
int KX_file_realpath(KX_string* path);
// Creates the hard link new_path to existing: 0, the error number, 22 for a null argument.
int KX_file_link(const char* existing, const char* new_path);
// The descriptor of an open stream: 0, 22 for a null argument.
int KX_file_fd_get(std::FILE* file, int* descriptor);

// The current directory as a new string, without a trailing '/'; empty on failure.
KX_string KX_fn_get_cwd();
// The current directory with a trailing '/': 0, the error number, 22 for a null argument.
int KX_get_cwd(KX_string* out);
int KX_get_cwd_ex(KX_string* out, KX_pool* pool);

// Tries directory + "/" + name for each directory in order; the first candidate whose status
// can be read is stored in *found (a string of the pool). 0; KX_STATUS_FILE_NOT_FOUND (and
// *found null) when none exists; 12 when the pool fails; 22 for a null argument.
int KX_find_file_in_path(const std::vector<std::string>* directories, const char* name,
                         const char** found, KX_pool* pool);

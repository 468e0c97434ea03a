// Path names as text: separators, splitting into directory, name and extension, wildcards.
//
// Paths on this platform use '/' only and have no volume part. Nothing here touches the file
// system. Positions are byte offsets; searches return KX_STRING_INVALID_INDEX when nothing is
// found. A null output address or a null string value makes an operation return false.
#pragma once

#include <cstdint>

#include "base/kx_string.h"

// The path format KX_fn_get_format reports: POSIX paths.
inline constexpr int KX_FN_FORMAT_POSIX = 1;

bool KX_fn_is_path_separator(char ch);
// The last byte is '/'; false for an empty path.
bool KX_fn_ends_with_path_separator(const KX_string& path);
// Appends '/' unless the path already ends with one (an empty path becomes "/").
bool KX_fn_add_path_separator(KX_string* path);
// Removes trailing '/' bytes but never the first byte: "/a//" gives "/a", "///" gives "/".
bool KX_fn_strip_path_separator(KX_string* path);
// First '/' at or after start.
uint32_t KX_fn_find_path_separator(const KX_string& path, uint32_t start);
// Last '/' at or before start; not found when start is not below the length.
uint32_t KX_fn_rfind_path_separator(const KX_string& path, uint32_t start);
// The parent directory with its trailing '/' ("/a/b/" gives "/a/", "/a" gives "/"). When the
// path has no parent ("a", "/", "") the output is emptied and the result is false.
bool KX_fn_parent_path_get(const KX_string& path, KX_string* parent);
// The path holds a '*' or '?' not escaped by a backslash.
bool KX_fn_path_is_wild(const KX_string& path);
// True unless the text starts with '/'; a null text counts as relative.
bool KX_file_is_relative_path(const char* path);

// "/" as a new string, '/', the (empty) volume separator and the path format.
KX_string KX_fn_get_path_separators();
char KX_fn_get_path_separator();
KX_string KX_fn_get_volume_separator();
int KX_fn_get_format();

// There are no volumes: *rest receives the whole path and *volume is left alone.
bool KX_fn_split_volume(const KX_string& path, KX_string* volume, KX_string* rest);
// Splits a path into directory (without the trailing '/', "/" for the root), name and
// extension (without the dot). A leading dot, a dot right after a '/' and a dot inside a
// directory name start no extension; a trailing dot gives an empty extension with
// *has_extension set. Every output may be null; *volume is emptied.
bool KX_fn_split_path(const KX_string& path, KX_string* volume, KX_string* directory,
                      KX_string* name, KX_string* extension);
bool KX_fn_split_path_ex(const KX_string& path, KX_string* volume, KX_string* directory,
                         KX_string* name, KX_string* extension, bool* has_extension);

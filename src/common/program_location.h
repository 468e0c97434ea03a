// Where the running program lives: its file, its directory and its full name, found from the
// name it was started under (argv[0]) through PATH and symbolic links.
//
// Texts handed out as char* are on the process heap; release them with UpdcomUtilsFree (or
// UpdcomUtilsReadLinkFree for link targets).
#pragma once

#include "base/kx_string.h"

// Symbolic links followed while resolving one program path; a longer chain (or a cycle) finds
// nothing.
inline constexpr int UPDCOM_MAX_SYMLINKS = 40;

// The target of a symbolic link as a NUL-terminated text, or null when readlink or the
// allocation fails.
char* UpdcomUtilsReadLinkMalloc(const char* path);
void UpdcomUtilsReadLinkFree(char* text);

// The path of the program file for a start name: a name with "/" is resolved as it is, any
// other is looked up in the entries of PATH. Resolving follows symbolic links (a relative target
// is taken relative to the link's directory) and accepts a regular file with an execute bit.
// Null when nothing is found.
char* UpdcomUtilsResolveArgv0(const char* start_name);

// True for "/", ":" and "\\".
bool UpdcomUtilsIsPathSeparator(char ch);

// The program's directory (its real path when that can be had) with its trailing separator, in
// *directory. 0; 22 when the program cannot be found; 12 when memory runs out (*directory null).
int UpdcomUtilsGetHomedir(const char* start_name, char** directory);

// The program's directory followed by the last component of the start name; empty when the
// directory cannot be found.
KX_string UpdcomUtilsGetFullProgramName(const char* start_name);

// OS checker: the tree of OS names that index files use in their OS filters, the name of the
// platform this program was built for, the test whether a filter admits this machine, and the
// operating-system fields of the HTTP user agent.
//
// An OS filter is a text of names separated by "," (empty items skipped, blanks kept, so " ALL" is
// not "ALL"); names compare exactly, case included.
#pragma once

#include <cstddef>

#include "base/kx_strarray.h"
#include "base/kx_string.h"
#include "common/string_map.h"

// The root of the version tree; a filter naming it admits every machine.
inline constexpr const char* UPDCOM_OS_ALL = "ALL";

// Builds the tree: a string map from every known OS name to its parent ("ALL", whose parent is
// empty). 0; 556 for a null out pointer; 557 when it cannot be made.
int UpdcomOsCheckerInitVersionTree(UpdcomStringMap** tree);
// Frees the tree and nulls the reference; 556 when there is none.
int UpdcomOsCheckerUninitVersionTree(UpdcomStringMap** tree);

// The OS name of the platform this program was built for ("LINUX_GLIBC22_X64" for an x86-64
// Linux build, ...); empty on a platform the tree does not know. 0; 556 for a null out pointer.
int UpdcomOsCheckerGetComputerVersionString(KX_string* out);

// A new string list with the names of `filter` in *list. 556 when the filter is empty or *list
// already holds a list; 557 when memory runs out. The caller destroys it (KX_dynarray_destroy).
int UpdcomOsCheckerParseOsString(KX_strarray** list, const KX_string& filter);

// True when the filter names "ALL", this machine's OS name or one of its ancestors in the tree.
bool UpdcomOsCheckerCheckOs(const UpdcomStringMap* tree, const KX_string& filter);
// True when the filter is not empty and every name of it is a name of the tree.
bool UpdcomOsCheckerValidateOsString(const UpdcomStringMap* tree, const KX_string& filter);

// Appends the user-agent fields: to *os_info "DISTRO RELEASE <first line of the first readable
// release file> " (when there is one) and "GLIBC <version>", to *os the system name, machine and
// release of uname, separated by blanks; both upper-cased. 0; 556 for a null out pointer.
int UpdcomOsCheckerGetUserAgentOsAndOsInfo(KX_string* os, KX_string* os_info);
// The same with the list of release files to try, in order.
int UpdcomOsCheckerGetUserAgentOsAndOsInfoEx(KX_string* os, KX_string* os_info,
                                             const char* const* release_files, size_t count);

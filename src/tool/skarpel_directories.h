// The run's working directories: made fresh, and removed only when this run made them.
#pragma once

#include "base/kx_string.h"

struct SkarpelData;

// Bits of SkarpelCleanDirectories' mode.
inline constexpr int SKARPEL_CLEAN_BACKUP = 1;
inline constexpr int SKARPEL_CLEAN_STAGING = 2;

// Makes a new private directory (0700) named prefix + six generated characters inside `parent`
// and stores its path in *out. It never reuses a directory: the name is made exclusively. 0, or
// the system error (logged as message 9).
int SkarpelMakeFreshDirectory(const KX_string& parent, const char* prefix, KX_string* out);
// Makes `path` (0700) unless a directory of that name exists already (links are not accepted).
// 0, or the system error (logged as message 9).
int SkarpelMakeDirectoryIfMissing(const KX_string& path);
// True when nothing exists at the path (not even a dangling link).
bool SkarpelPathIsFree(const KX_string& path);
// Removes the backup directory (bit 0) and the staging directory (bit 1), each only when this
// run made it. Links are never followed. Failures are logged (message 164) and otherwise ignored.
void SkarpelCleanDirectories(SkarpelData* data, int mode);

// The small file steps around the bundle: the empty master index, the extra info-file copy of
// the generic Windows bundles, and the file-copy and path-split helpers they use.
#pragma once

#include "base/kx_string.h"

struct SkarpelData;
struct UpdateSession;

// Makes the empty master-index file (named like the last component of masterIdxPath) in the
// staging directory. 0, or 8 (messages 9 or 0, then 165).
int SkarpelProcessIdxFiles(SkarpelData* data);
// Fills the four info-file paths from infoFilePath. 0, or 22 when the path has too few "/".
int SkarpelInfoFileDataSet(SkarpelData* data);
// Generic Windows platforms only (0 at once elsewhere): fills the info-file paths and fetches the
// "sk_" copy of the info file from the session's servers into the temporary directory, as it is
// (not unpacked). 0, or the engine's download result.
int SkarpelInfoFileDownload(SkarpelData* data, UpdateSession* session);
// Generic Windows platforms only: copies the downloaded info-file copy into the staging
// directory under the platform's info-file name. 0 (nothing to do elsewhere), or 9.
int SkarpelInfoFileInstall(SkarpelData* data);
// Copies a file, making the destination's parent directories. 0; 9 (message 9 or 102).
int SkarpelUtilsCopyFile(const KX_string& source, const KX_string& destination);
// Splits the text at its "/" number `index` (the first "/" being number 0): for index 1 and
// "/idx/name", left "/idx" and right "name". 0, or 22 (nothing set) when there are too few "/".
int SkarpelUtilsPathSplit(const KX_string& text, KX_string* left, KX_string* right, int index);

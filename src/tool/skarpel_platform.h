// The platforms a bundle can be built for, and the names that follow from the platform.
#pragma once

#include "base/kx_string.h"

struct SkarpelData;

struct SkarpelPlatform {
    const char* name;          // "linux_glibc22"
    const char* osIdentifier;  // the OS checker's computer version string
    const char* infoFilePath;  // server-relative path of the platform's info file
    const char* productRoot;
};

// The rows in their fixed order.
extern const SkarpelPlatform g_SkarpelPlatforms[];
extern const int g_SkarpelPlatformCount;

// Index of the first row whose name / OS identifier equals the text without regard to case;
// -1 for none.
int SkarpelHelperGetPlatformIndex(const char* name);
int SkarpelHelperGetOsIndex(const char* os_identifier);
// Appends every platform name in table order, in single quotes, separated by ", ".
void SkarpelHelperGetPlatforms(KX_string* out);

// The generic Windows platforms, spelled exactly (case counts here).
bool SkarpelHelperIsWin32Platform(const KX_string& name);
bool SkarpelHelperIsWin32KX13Platform(const KX_string& name);
bool SkarpelHelperIsWin32GenericPlatform(const KX_string& name);

// The bundle archive's file name for a platform (as the user wrote it) and engine kind.
KX_string SkarpelHelperArchiveName(const KX_string& platform, int engine_kind);
// The server-relative info-file path of a table row for an engine kind: the next-generation
// engine's file carries an "x" in front of the file name. 0, or the path function's error.
int SkarpelHelperInfoFilePath(int row, int engine_kind, KX_string* out);

// The host's own platform from the OS checker into *out; 0, or -1 when it is not in the table.
int SkarpelDetectPlatform(SkarpelData* data, KX_string* out);
// The defaults step after the option checks: platform, archive path, info-file path, product
// root, the fresh staging directory and the engine settings the tool fixes.
int SkarpelHelperSetDefaultParameters(SkarpelData* data);

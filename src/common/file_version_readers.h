// Version readers, one per kind of file the product ships. Each fills all four parts of *version
// (parts it could not read are 0) when it succeeds and leaves *version alone when it fails.
#pragma once

#include "common/file_version.h"

// Shared libraries, programs and packed files carrying a build-information block
// ("<FIB_EXECUTABLE>", "<FIB_SHARED_LIBRARY>", "<FIB_MODULE_LIBRARY>" or "<FIB_UTILITY>" up to
// its closing tag) with an item "VERSION=a.b.c.d". The block is looked for in the first or the
// last 10240 bytes of the file, or, for UTF-16LE text (`wide`), in 20480 bytes.
bool UpdcomFileVersionGetUnixFileVersion(const char* path, UpdcomFileVersion* version, bool fromEnd,
                                         bool wide);

// Text files whose last 512 bytes hold `key` (any case), one separator character and the version.
// Files shorter than 512 bytes have none. True once the key is found, even when no part follows.
bool UpdcomFileVersionGetIDVersion(const char* path, UpdcomFileVersion* version, const char* key);

// Definition files: "Version:", one separator and the version up to a carriage return, within the
// first 100 bytes. 0 on success, -1 on failure.
int UpdcomFileVersionGetVdfVersion(const char* path, UpdcomFileVersion* version);

// Symbian installation packages: the low bytes of the header's major, minor and variant numbers
// (8 bytes at offset 40), as signed 8-bit numbers; the third part is 0. 0 on success, -1 on
// failure.
int UpdcomFileVersionGetSisVersion(const char* path, UpdcomFileVersion* version);

// ".dat" files: the first line "productversion = a.b.c.d" (key in any case).
bool UpdcomFileVersionGetDatFileVersion(const char* path, UpdcomFileVersion* version);

// Windows programs: their version resource is not read on this platform; always false.
bool UpdcomFileVersionGetWin32FileVersion(const char* path, UpdcomFileVersion* version);

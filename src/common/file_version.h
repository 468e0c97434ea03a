// File versions: read from the files the product ships, held as 64-bit numbers, written as text.
//
// A 64-bit version value holds the four parts as 16-bit fields, the first part in the highest
// bits: major * 2^48 + minor * 2^32 + third * 2^16 + fourth. Values compare as unsigned numbers.
#pragma once

#include <cstdint>

#include "base/kx_string.h"

// A four-part version as read from a file; missing parts are 0.
struct UpdcomFileVersion {
    long majorPart = 0;
    long minorPart = 0;
    long thirdPart = 0;
    long fourthPart = 0;
};

// Reads the version of a file, choosing the reader by the file's name and first bytes. True when
// a version was found; *version is cleared first.
bool UpdcomFileVersionGetFileVersion(const char* path, UpdcomFileVersion* version);

// The file's version as 64-bit value (each part cut to 16 bits). True on success; *value is 0 on
// failure.
bool UpdcomFileVersionInitFromFile(const char* path, uint64_t* value);

// The file's four version parts. 0; 556 when no version was found or an out pointer is null.
int UpdcomFileVersionInitFromFileEx(const char* path, int* majorPart, int* minorPart,
                                    int* thirdPart, int* fourthPart);

// Parses "a.b.c.d" (each part as with "%d"). strict 1: the number of parts read must equal the
// number of "." in the text plus one; strict 0: exactly four parts are required. The parts are
// OR-ed into the value shifted by 48, 32, 16 and 0 bits, so a part outside 0..65535 spills into
// its neighbours. True on success (then *value is set); false when the text is not a version or
// an argument is null.
bool UpdcomFileVersionInitFromString(const char* text, uint64_t* value, int strict);

// "%d.%d.%d.%d" of the value's four 16-bit fields.
KX_string UpdcomFileVersionGetVersionString(uint64_t value);

// Reads the file's version and stores its text form in *versionText; true when it was read and
// equals `expected` exactly. False when either text pointer is null.
bool UpdcomFileVersionCheckEqual(const char* path, KX_string* versionText, const char* expected);

// UpdcomFileVersionInitFromString in strict mode: 0, or 556 when the text is not a version or an
// argument is null.
int UpdateHelperConvertVersionStrToInt(const char* text, uint64_t* value);

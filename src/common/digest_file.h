// Digests of files and strings as lower-case hexadecimal text, and comparisons with them.
//
// Digest text: every digest byte written as two lower-case hexadecimal digits, in order (32
// characters for MD5, 64 for SHA-256). Results are engine codes; a file that cannot be opened or
// read gives the system's error number (errno) unchanged.
#pragma once

#include <cstddef>
#include <string>

#include "base/kx_string.h"

// The digest bytes as lower-case hexadecimal text.
std::string UpdcomDigestToHex(const unsigned char* digest, std::size_t length);

// The digest text of a file's content, read in 16384-byte blocks. 0; 556 for a null path or out
// pointer; 557 when memory runs out; 515 for an unknown algorithm; errno when the file cannot be
// opened or read. *digest is changed only on success.
int GetFileDigest(const char* path, KX_string* digest, int algorithm);
// The digest text of a text's bytes (its byte length, no terminator). 0, 556, 557 or 515.
int GetStringDigest(const KX_string& text, KX_string* digest, int algorithm);
// 0 when the file's digest text equals `expected` byte for byte (so upper-case text never
// matches); 514 when it differs; 556 for a null expected text; otherwise GetFileDigest's code.
int CheckDigest(const char* path, const char* expected, int algorithm);

// True when both files' digests can be made and are equal; any failure counts as a difference.
bool UpdcomCheckEqualFiles(const char* pathA, const char* pathB, int algorithm);
// The same, and hands out both digest texts as far as they were made; false when either out
// pointer is null.
bool UpdcomCheckEqualFilesEx(const char* pathA, const char* pathB, KX_string* digestA,
                             KX_string* digestB, int algorithm);
// True when the file's digest text can be made and equals `expected`; the text is handed out
// when it was made (the out pointer may be null).
bool UpdcomCheckEqualFilesEx2(const char* path, KX_string* digest, const char* expected,
                              int algorithm);

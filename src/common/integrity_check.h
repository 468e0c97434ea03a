// Self-check of index and info files, which end with a digest line over their own text.
//
// Digest lines (one line each):
//   index files (kind 0): "<" + 32 letters or digits + ">"  (older form; MD5)
//   info files (kind 1):  <MD5 value="..."/>               (MD5)
//   both kinds:           <CHECKSUM type="IDX|INFO" algorithm="MD5|SHA256" value="..."/>
// Every line before the first digest line is hashed (index files with CR LF line ends are hashed
// as if they ended in LF alone); the digest line itself never is. An MD5 digest line may be
// followed by further digest lines, the last of which counts, so that a SHA-256 CHECKSUM line
// placed after an MD5 line is the one checked.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

inline constexpr int UPDCOM_FILE_KIND_INDEX = 0;
inline constexpr int UPDCOM_FILE_KIND_INFO = 1;

// The expected digest found in a digest line.
struct DigestTagAttr {
    std::string hexDigest;   // the expected digest text
    bool hasDigest = false;  // false until a digest line was seen
    int algorithm = 0;       // UPDCOM_DIGEST_MD5 or UPDCOM_DIGEST_SHA256
    int fileKind = 0;        // fixed at creation
};

// Makes a record for file kind 0 (index) or 1 (info). 556 for a null out pointer or one that
// already holds a record; 557 when memory runs out; 518 for any other kind.
int DigestTagAttrCreate(DigestTagAttr** record, int fileKind);
// Examines one line of `length` bytes. 0 and *found telling whether it is a digest line (a digest
// line that names another kind, or lacks its value, empties the expected digest so that the check
// fails); 556 for a null argument; 557 when a CHECKSUM or MD5 line does not parse as XML (556 when
// it holds no element). *found is written only on success.
int DigestTagAttrFill(DigestTagAttr* record, const char* line, std::size_t length, bool* found);
// The expected digest text (null and 0 before a digest line was seen). 0 or 556.
int DigestTagAttrHexDigestGet(const DigestTagAttr* record, const char** text, std::size_t* length);
// The algorithm named by the digest line. 0 or 556.
int DigestTagAttrAlgorithmGet(const DigestTagAttr* record, int* algorithm);
// Frees the record and sets the reference to null.
void DigestTagAttrDestroy(DigestTagAttr** record);

// Checks an open text file against its digest line, reading it from its current position in
// pieces of at most 1023 bytes that end at a line feed. 0 when it matches; 518 no digest line;
// 516 the named digest is not available; 557 the expected text is longer than 256 characters (or
// no memory); 517 the expected text is not hexadecimal; 519 the digest differs; 556 for a null
// file; 518 for a kind other than 0 and 1; errno on a read error; otherwise the code of
// DigestTagAttrFill.
int UpdcomCheckFileIntegrityFD(std::FILE* file, int fileKind);

// Opens `path` and runs the check. 0 when the file matches its digest line, 519 for every
// failure (the file cannot be opened, has no or a wrong digest line, cannot be read), 556 for a
// null path. `detail` (optional) receives the underlying code: errno when the file could not be
// opened, else the check's own code, so that the caller can log the reason.
int UpdcomCheckFileIntegrity(const char* path, int fileKind, int* detail = nullptr);

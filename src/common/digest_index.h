// The expected digest of a file, looked up among the elements of the index tree.
//
// Each digest kind has a value of the "type" attribute of the CHECKSUM element and, except the
// index kind, an older element of its own that always means MD5:
//
//   kind  CHECKSUM type  older element  digest of
//   0     IDX            -              an index file's own text
//   1     INFO           MD5            an info file's own text
//   2     FILE           FILEMD5        the installed file
//   3     PEFILE         PEFILEMD5      (kept in the vocabulary)
//   4     ZIP            ZIPMD5         the compressed file as it is downloaded
//   5     OLDFILE        OLDFILEMD5     the earlier version a delta patch applies to
//
// A CHECKSUM element carries "type", "algorithm" ("MD5" or "SHA256") and "value"; an older element
// carries only "value". All names and values are compared exactly, case included.
#pragma once

#include <pugixml.hpp>

inline constexpr int UPDCOM_DIGEST_KIND_INDEX = 0;
inline constexpr int UPDCOM_DIGEST_KIND_INFO = 1;
inline constexpr int UPDCOM_DIGEST_KIND_FILE = 2;
inline constexpr int UPDCOM_DIGEST_KIND_PEFILE = 3;
inline constexpr int UPDCOM_DIGEST_KIND_ZIP = 4;
inline constexpr int UPDCOM_DIGEST_KIND_OLDFILE = 5;

// True when `element` is the digest element of `kind`; then the algorithm number and the "value"
// attribute's text (owned by the element's document) are handed out. False, outputs untouched,
// otherwise or when an out pointer is null.
bool UpdcomDigestTagAttributesGet(pugi::xml_node element, int kind, int* algorithm,
                                  const char** value);

// Searches the element children of `parent` in document order: each match stores its algorithm
// and value, so a later older element overrides an earlier one, and a matching CHECKSUM element
// ends the search at once. 0 when a digest was found; 519 when none; 530 when a child element has
// no name; 556 for a null parent or out pointer. *value is left alone when nothing is found.
int UpdcomDigestAttributesGet(pugi::xml_node parent, int kind, int* algorithm, const char** value);

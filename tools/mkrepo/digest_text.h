// Digests of bytes in memory and the digest lines that end index and info files.
#pragma once

#include "repo_description.h"

#include <string>
#include <string_view>

// Lower-case hexadecimal MD5 or SHA-256 (UPDCOM_DIGEST_MD5 / UPDCOM_DIGEST_SHA256) of `bytes`.
std::string DigestHex(std::string_view bytes, int algorithm);

// `text` followed by the digest line(s) of an index file (master index, product file) over it.
std::string WithIndexDigestLine(const std::string& text, IndexDigest kind);

// The digest line(s) of an info file whose hashed part is `text`.
std::string InfoDigestLines(std::string_view text, InfoDigest kind);

// Digests of the texts a test puts on its update servers, in the hexadecimal form the index and
// info files carry them, and the digest lines and CHECKSUM elements built from them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/digest_file.h"
#include "common/digest_manager.h"
#include "common/update_codes.h"

namespace skarpel::testing {

// The digest of `text` in lower-case hexadecimal (UPDCOM_DIGEST_MD5 or UPDCOM_DIGEST_SHA256).
inline std::string digest_of(const std::string& text, int algorithm) {
    KX_string value;
    EXPECT_EQ(GetStringDigest(KX_string::from(text), &value, algorithm), UPDATE_OK);
    return value.str();
}
inline std::string md5_of(const std::string& text) { return digest_of(text, UPDCOM_DIGEST_MD5); }
inline std::string sha256_of(const std::string& text) {
    return digest_of(text, UPDCOM_DIGEST_SHA256);
}

// A CHECKSUM element of `type` ("FILE", "ZIP", "OLDFILE", ...) with the SHA-256 of `content`.
inline std::string checksum(const char* type, const std::string& content) {
    return "<CHECKSUM type=\"" + std::string(type) + "\" algorithm=\"SHA256\" value=\"" +
           sha256_of(content) + "\"/>";
}

// An index file (master index, product file): its body followed by its digest line.
inline std::string index_file(const std::string& body) {
    return body + "<" + md5_of(body) + ">\n";
}

// An info file of `modules` whose digest line is the last child of its root element.
inline std::string info_file(const std::string& modules) {
    const std::string body = "<PRODUCT>\n" + modules;
    return body + "<CHECKSUM type=\"INFO\" algorithm=\"MD5\" value=\"" + md5_of(body) +
           "\"/>\n</PRODUCT>\n";
}

}  // namespace skarpel::testing

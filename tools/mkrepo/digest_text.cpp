/*
 * Computes hexadecimal digests of bytes in memory through the digest manager and formats the
 * CHECKSUM lines, or the older bracketed form, appended to index and info files.
 */
#include "digest_text.h"

#include "common/digest_file.h"
#include "common/digest_manager.h"

#include <stdexcept>

std::string DigestHex(std::string_view bytes, int algorithm) {
    UpdcomDigestManager* made = nullptr;
    // Failures are thrown, since callers get only the hex string back.
    if (UpdcomDigestManagerInit(&made, algorithm) != 0) throw std::runtime_error("cannot make a digest");
    const UpdcomDigestManagerPtr manager(made);
    if (UpdcomDigestManagerAppend(manager.get(), bytes.data(), bytes.size()) != 0) {
        throw std::runtime_error("cannot compute a digest");
    }
    const unsigned char* digest = nullptr;
    std::size_t length = 0;
    UpdcomDigestManagerFinish(manager.get(), &digest, &length);
    return UpdcomDigestToHex(digest, length);
}

namespace {

// Any algorithm other than MD5 is labelled SHA256.
std::string checksum_line(const char* type, int algorithm, std::string_view text) {
    return std::string("<CHECKSUM type=\"") + type + "\" algorithm=\"" +
           (algorithm == UPDCOM_DIGEST_MD5 ? "MD5" : "SHA256") + "\" value=\"" +
           DigestHex(text, algorithm) + "\"/>\n";
}

}  // namespace

// The digest covers text exactly as given, before its own line is appended; the old form is the
// bare MD5 hex in angle brackets.
std::string WithIndexDigestLine(const std::string& text, IndexDigest kind) {
    switch (kind) {
        case IndexDigest::sha256: return text + checksum_line("IDX", UPDCOM_DIGEST_SHA256, text);
        case IndexDigest::md5: return text + checksum_line("IDX", UPDCOM_DIGEST_MD5, text);
        case IndexDigest::old: return text + "<" + DigestHex(text, UPDCOM_DIGEST_MD5) + ">\n";
    }
    // Reached only for a value outside the enumerators; the text then gets no digest line.
    return text;
}

std::string InfoDigestLines(std::string_view text, InfoDigest kind) {
    switch (kind) {
        case InfoDigest::sha256: return checksum_line("INFO", UPDCOM_DIGEST_SHA256, text);
        case InfoDigest::md5: return checksum_line("INFO", UPDCOM_DIGEST_MD5, text);
        // Both digests are taken over the same text.
        case InfoDigest::both:
            // An older MD5 line may be followed by further digest lines; the last one counts.
            return "<MD5 value=\"" + DigestHex(text, UPDCOM_DIGEST_MD5) + "\"/>\n" +
                   checksum_line("INFO", UPDCOM_DIGEST_SHA256, text);
    }
    return {};
}

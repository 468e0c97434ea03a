/*
 * Compares a file's computed digest with the digest an index element records for a given kind,
 * using the algorithm named on that element. Both entry points share one comparison. Only the
 * session form logs, and only it can hand back the computed digest.
 */
#include "engine/update_mark_digest.h"

#include "common/digest_file.h"
#include "common/digest_index.h"
#include "common/update_codes.h"
#include "engine/update_session.h"

namespace {

int compare(pugi::xml_node element, const char* path, int kind, KX_string* computed,
            const UpdateLogSink* log, bool log_difference) {
    int algorithm = 0;
    const char* expected = nullptr;
    // A failed attribute lookup or a missing expected digest counts as an integrity failure, not
    // as a difference.
    if (UpdcomDigestAttributesGet(element, kind, &algorithm, &expected) != UPDATE_OK ||
        expected == nullptr) {
        if (log != nullptr) log->log(UPDATE_LOG_ERROR, UPDATE_ERR_INTEGRITY, 111, {path});
        return UPDATE_ERR_INTEGRITY;
    }
    KX_string digest;
    const int got = GetFileDigest(path, &digest, algorithm);
    // A digest that cannot be computed returns its own code without logging, and *computed is left
    // untouched.
    if (got != UPDATE_OK) return got;
    if (computed != nullptr) *computed = digest;
    if (digest == std::string_view(expected)) return UPDATE_OK;
    if (log != nullptr && log_difference) {
        log->log(UPDATE_LOG_INFO, UPDATE_OK, 117, {path, digest.c_str(), expected});
    }
    return UPDATE_DIGEST_DIFFERS;
}

}  // namespace

int UpdateMarkCheckDigestWithElement(UpdateSession* session, pugi::xml_node element,
                                     const char* path, int kind, KX_string* computed,
                                     bool log_difference) {
    if (session == nullptr || !element || path == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return compare(element, path, kind, computed, &session->log, log_difference);
}

int CheckFileMd5(pugi::xml_node element, const char* path, int kind) {
    if (!element || path == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return compare(element, path, kind, nullptr, nullptr, false);
}

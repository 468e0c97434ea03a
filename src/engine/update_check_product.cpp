// The product file: where the product-info file, the product root and the servers are named.
#include <cstdio>
#include <cerrno>
#include <string>

#include "common/integrity_check.h"
#include "common/path_util.h"
#include "common/string_map.h"
#include "common/text_util.h"
#include "common/update_integrity.h"
#include "engine/update.h"
#include "engine/update_check.h"
#include "engine/update_session.h"

namespace {

// Lines are read in blocks of this size; a longer line is read as several.
constexpr int kLineSize = 1024;

// What one read of the product file found; applied only when the whole file was read.
struct ProductFileValues {
    // Each flag tells a key that was given from one that was absent, since lines with an empty
    // value are skipped.
    bool hasServers = false;
    KX_string servers;
    bool hasProductInfo = false;
    KX_string productInfo;
    bool hasRoot = false;
    KX_string root;
};

int fail_unreadable(const UpdateSession* session) {
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_PRODUCT_FILE, 38);
    return UPDATE_ERR_PRODUCT_FILE;
}

int read_product_file(UpdateSession* session, const KX_string& path, ProductFileValues* values) {
    // When the file cannot be opened, the system's reason is logged with the path as message 0,
    // and message 38 follows.
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        char* reason = nullptr;
        UpdcomGenericsAprStrErrorConvert(&reason, errno);
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_PRODUCT_FILE, 0, {path.c_str(), reason});
        UpdcomGenericsAprStrErrorFree(&reason);
        return fail_unreadable(session);
    }
    char line[kLineSize];
    // fgets reads at most kLineSize - 1 chars, so a longer line continues in the next read, and
    // that read's first word is taken as a key.
    while (std::fgets(line, sizeof line, file) != nullptr) {
        KX_string rest;
        // The key ends at a tab, a blank or '='. The value is the next word and ends at the line
        // end, a tab, a blank or '='. "SERVERS = a,b" gives "SERVERS" and "a,b"; only the first
        // word of a value counts.
        const KX_string key = Tokenizer(KX_string::from(line), "\t =", &rest);
        const KX_string value = Tokenizer(KX_string(), "\r\n\t =", &rest);
        // Lines without a key or a value, and unknown keys, are skipped. A repeated key keeps its
        // last value.
        if (key.empty() || value.empty()) continue;
        if (key == "SERVERS") {
            // With ignoreServersList, SERVERS is treated as absent.
            if (!session->data().ignoreServersList) {
                values->hasServers = true;
                values->servers = value;
            }
        } else if (key == "PRODUCTINFO") {
            KX_string expanded = value;
            // Variables in PRODUCTINFO are expanded with the settings' variable map. A failure
            // closes the file and returns the expansion's code.
            const int replaced =
                UpdcomStringMapReplaceVariable(&session->settings.variables(), &expanded, nullptr);
            if (replaced != UPDATE_OK) {
                std::fclose(file);
                return replaced;
            }
            values->hasProductInfo = true;
            values->productInfo = expanded;
        } else if (key == "UPDATEROOT") {
            values->hasRoot = true;
            values->root = value;
        }
    }
    // The read error is checked after the loop, because fgets returns null both at the end of the
    // file and on an error.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return fail_unreadable(session);
    return UPDATE_OK;
}

// The names a product file gave become the session's settings. Paths from the server must stay
// inside the directories they are joined to.
int apply_values(UpdateSession* session, const ProductFileValues& values) {
    // Both paths are checked before any setting changes, so a refused file leaves the settings as
    // they were.
    if (values.hasProductInfo &&
        !UpdateCheckPathStaysInside(session, values.productInfo, UPDATE_ERR_PRODUCT_FILE)) {
        return UPDATE_ERR_PRODUCT_FILE;
    }
    if (values.hasRoot &&
        !UpdateCheckPathStaysInside(session, values.root, UPDATE_ERR_PRODUCT_FILE)) {
        return UPDATE_ERR_PRODUCT_FILE;
    }
    if (values.hasServers) session->settings.set_text(&UpdateData::internetServers, values.servers);
    if (values.hasProductInfo) {
        session->settings.set_text(&UpdateData::productInfoFile, values.productInfo);
    }
    if (values.hasRoot) session->settings.set_text(&UpdateData::productRoot, values.root);
    return UPDATE_OK;
}

// Fetches, checks and reads the product file from the servers, one server after another.
int fetch_product_file(UpdateSession* session, ProductFileValues* values) {
    const KX_string path = session->settings.text(&UpdateData::productFile);
    for (;;) {
        *values = ProductFileValues{};
        KX_string local;
        int result = UpdateCheckFetch(session, path, UpdateIndexFileKind::product, &local);
        if (result == UPDATE_OK) {
            result = UpdcomCheckFileIntegrityLogged(session->log, local.c_str(),
                                                    UPDCOM_FILE_KIND_INDEX);
        }
        if (result == UPDATE_OK) result = read_product_file(session, local, values);
        if (result == UPDATE_OK) result = apply_values(session, *values);
        // Only success or cancellation ends the loop. Any other failure tries the next server in
        // internetServerOrder until choosing fails.
        if (result == UPDATE_OK || result == UPDATE_ERR_CANCELLED) return result;
        const int chosen = UpdateSessionChooseNextServer(session, &session->workServers,
                                                         &session->workPeakServers,
                                                         session->data().internetServerOrder);
        if (chosen != UPDATE_OK) return chosen;
    }
}

}  // namespace

int UpdateCheckProductFileStep(UpdateSession* session) {
    const KX_string product = session->settings.text(&UpdateData::productFile);
    // A ".idx" product file is fetched and read for its names. A ".gz" or ".lz" name is the
    // product-info file itself, with "/" as product root.
    if (PathCheckExt(product, ".idx")) {
        ProductFileValues values;
        const int fetched = fetch_product_file(session, &values);
        if (fetched != UPDATE_OK) return fetched;
        // Only a SERVERS line, read while changeServer is not set, restarts the server selection.
        if (values.hasServers && !session->changeServer) {
            // A new server list is in force: selection starts over from it, in random order.
            UpdateSessionResetServerSelection(session);
            // The work lists are reloaded from the settings, which now hold the server list just
            // read.
            session->workServers = session->settings.text(&UpdateData::internetServers);
            session->workPeakServers = session->settings.text(&UpdateData::peakHandlingServers);
            return UpdateSessionChooseNextServer(session, &session->workServers,
                                                 &session->workPeakServers,
                                                 UPDATE_SERVER_ORDER_RANDOM);
        }
        return UPDATE_OK;
    }
    if (!PathCheckExt(product, ".gz") && !PathCheckExt(product, ".lz")) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_PRODUCT_FILE, 188);
        return UPDATE_ERR_PRODUCT_FILE;
    }
    session->settings.set_text(&UpdateData::productRoot, KX_string::from("/"));
    session->settings.set_text(&UpdateData::productInfoFile, product);
    return UPDATE_OK;
}

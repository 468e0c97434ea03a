// The session's use of its archive manager, module cache and server selection.
// INTERIM: replaced by the real managers as they land.
#include <zlib.h>

#include <cstdio>
#include <string>

#include "common/path_util.h"
#include "common/text_util.h"
#include "engine/update_check.h"
#include "engine/update_session.h"

int UpdateSessionUnpack(UpdateSession* session, const KX_string& archive) {
    KX_string plain = archive;
    PathRemoveExt(&plain);
    gzFile in = gzopen(archive.c_str(), "rb");
    if (in == nullptr) return UPDATE_ERR_ARCHIVE_IO;
    std::FILE* out = std::fopen(plain.c_str(), "wb");
    if (out == nullptr) {
        gzclose(in);
        return UPDATE_ERR_ARCHIVE_IO;
    }
    char buffer[65536];
    int count = 0;
    while ((count = gzread(in, buffer, sizeof buffer)) > 0) {
        std::fwrite(buffer, 1, static_cast<size_t>(count), out);
    }
    gzclose(in);
    std::fclose(out);
    (void)session;
    return count < 0 ? UPDATE_ERR_ZLIB : UPDATE_OK;
}

int UpdateSessionCacheDump(UpdateSession*, const KX_string&) { return UPDATE_OK; }
int UpdateSessionCommitCache(UpdateSession*) { return UPDATE_OK; }
int UpdateSessionRestartCache(UpdateSession*) { return UPDATE_OK; }

void UpdateSessionResetServerSelection(UpdateSession* session) { session->workServers = KX_string(); }

int UpdateSessionChooseNextServer(UpdateSession* session, KX_string* list, KX_string*, int) {
    static std::string names;
    if (!list->empty()) {
        names = list->str();
        *list = KX_string();
    }
    if (names.empty()) {
        session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_NO_SERVER, 42);
        return UPDATE_ERR_NO_SERVER;
    }
    const size_t comma = names.find(',');
    session->serverBase = KX_string::from(names.substr(0, comma));
    names = comma == std::string::npos ? std::string() : names.substr(comma + 1);
    return UPDATE_OK;
}

// What follows a successful load of the index tree: module preparation, dirty marking and the
// temporary names of the index files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/update_check.h"
#include "engine/update_mark.h"
#include "engine/update_session.h"

namespace {

// Index files fetched under temporary names take their final names once the marking accepted
// them, and are removed when it found the mirror newer than the server (563); after any other
// result they stay where they are.
int finish_temporary_names(UpdateSession* session, int marked) {
    if (!session->useTempNames) return UPDATE_OK;
    for (const auto& [final_path, temporary] : session->tempNames) {
        if (marked == UPDATE_ERR_OLDER_VERSION) {
            std::remove(temporary.c_str());
        } else if (marked == UPDATE_OK &&
                   std::rename(temporary.c_str(), final_path.c_str()) != 0) {
            const std::string reason = std::strerror(errno);
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_MARK_TREE, 118,
                             {temporary.c_str(), final_path.c_str(), reason.c_str()});
            return UPDATE_ERR_MARK_TREE;
        }
    }
    return UPDATE_OK;
}

}  // namespace

int UpdateCheckAfterLoad(UpdateSession* session) {
    const int prepared = UpdateMarkPrivateDirtyFiles(session);
    if (prepared != UPDATE_OK) return prepared;
    if (!session->data().markDirtyFiles) return UPDATE_OK;
    const int marked = UpdateMarkDirtyFiles(session);
    const int finished = finish_temporary_names(session, marked);
    return marked != UPDATE_OK ? marked : finished;
}

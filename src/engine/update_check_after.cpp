// What follows a successful load of the index tree.
#include "engine/update_check.h"
#include "engine/update_session.h"

int UpdateCheckAfterLoad(UpdateSession* session) {
    // The engine's own marking, the installation of index files and the selfupdate settings join
    // here with the marking and installation steps; a session without them (the bundle tool marks
    // the index itself) needs nothing more.
    (void)session;
    return UPDATE_OK;
}

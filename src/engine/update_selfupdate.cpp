// The selfupdate of the running program and the merge of definition files after an install.
//
// Starting a selfupdate process is not available in this build: a dirty selfupdate module in a
// session that asks for it fails the install with 570, so that no half-replaced program runs.
// Sessions that install the selfupdate module as an ordinary one (installSelfupdateAsModule, the
// bundle tool) never get here.
#include "engine/update_selfupdate.h"

#include "engine/update_session.h"

int UpdateProcessSelfupdate(UpdateSession* session, const char* module) {
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_EXTERNAL_PROGRAM, 151,
                     {module, "", "", "selfupdate"});
    return UPDATE_ERR_EXTERNAL_PROGRAM;
}

void UpdateSessionMergeDefinitions(UpdateSession* session) {
    // Definition files are installed file by file; the product's merge plug-in is not used.
    session->flags &= ~UPDATE_SESSION_MERGE_DEFINITIONS;
}

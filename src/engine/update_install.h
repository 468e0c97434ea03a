// Installing the dirty modules of an index tree: module phases, the install of their files, the
// roll-back, and the index files.
#pragma once

#include <pugixml.hpp>

struct UpdateSession;

// Module phases.
enum UpdateModulePhase {
    UPDATE_PHASE_PRETEST_PREPARE = 0,
    UPDATE_PHASE_PRETEST = 1,
    UPDATE_PHASE_PRE_INSTALL = 2,
    UPDATE_PHASE_BACKUP = 3,
    UPDATE_PHASE_INSTALL = 4,
    UPDATE_PHASE_RESTORE = 5,
    UPDATE_PHASE_POST_INSTALL = 6,
    UPDATE_PHASE_UNDO_PRE_INSTALL = 7,
};

int UpdatePerformInstallFiles(UpdateSession* session, pugi::xml_document* tree);
int UpdatePerformUpdate(UpdateSession* session, pugi::xml_document* tree);
// One module of the session's module list in one phase; *selfupdate (optional) is set for the
// selfupdate module in install mode.
int UpdateProcessModule(UpdateSession* session, int reserved, int index, int phase,
                        bool* selfupdate);
int UpdateProcessRollbackModule(UpdateSession* session, int reserved, int index, int kind);
int UpdateProcessRollBackModules(UpdateSession* session, int last, int kind);
// Copies the master index (and in mirror mode the product file) into the installation.
int UpdateProcessIdxFiles(UpdateSession* session);

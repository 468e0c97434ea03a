// The definition-file module: its files are decided by the product's definitions-update plug-in
// where one is installed, and like any module's where not.
#pragma once

#include <pugixml.hpp>

struct UpdateSession;

// Gives every FILE and DELTA of the module the default isDirty of the settings. 0, or (error, 525,
// message 34) / (error, 526, message 57) for an unnamed element among the module's / a file's
// children.
int UpdateMarkDefaultFiles(UpdateSession* session, pugi::xml_node module);

// Prepares the definition module `name`: gives its files their default marks and asks the plug-in
// which definition files the update needs (kept in the session until dirty marking decides the
// module); sets the session's merge flag when the definition files are to be merged. Where the
// plug-in cannot be used the module falls back to the regular rule (type 1). 0 or an engine code
// of the file scan.
int UpdateMarkPrepareDefinitionModule(UpdateSession* session, pugi::xml_node module,
                                      const char* name);

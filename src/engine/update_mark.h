// Dirty marking of the index tree: which modules, files and patches an update must fetch and
// install, written into the tree as isDirty / isDirtyModule attributes; and the one check that
// confines server-given install directories.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "base/kx_string.h"

struct UpdateSession;

// Module types (per-module data): the definition-file module "VDF" and every other module.
inline constexpr int UPDATE_MODULE_TYPE_REGULAR = 1;
inline constexpr int UPDATE_MODULE_TYPE_DEFINITIONS = 2;

// Module preparation, run by every check: sets each module's type and gives every FILE and DELTA
// the default isDirty of the settings. Modules of policy 2 are left alone. 0 or 525, 526, 527,
// 556 (logged).
int UpdateMarkPrivateDirtyFiles(UpdateSession* session);

// Dirty marking, run by the check when the settings ask for it: decides every FILE (version,
// OS filter, COPYONCE, digest), every module, the updated-files list, the modules pulled in
// through DEPEND and whether a selfupdate is pending. 0 or an engine code (logged).
int UpdateMarkDirtyFiles(UpdateSession* session);

// Logs (warning, 0, message 170, name) for every name of the module-name list that no MODULE of
// the tree carries; when the list is not empty and none is found: (error, 594, message 171), 594.
int UpdateMarkCheckUpdateModulesList(UpdateSession* session, pugi::xml_node root);
// 0 when a MODULE whose NAME equals `name` exactly exists, else 525; 556 for null arguments.
int UpdateMarkFindModule(UpdateSession* session, pugi::xml_node root, const char* name);
// isDirtyModule="true" for every MODULE whose upper-case NAME is in `names` (upper case), except
// the selfupdate module while install mode skips it. An unnamed element or a MODULE without NAME:
// (error, 579, message 167), 579.
int UpdateMarkDirtyDependModules(UpdateSession* session, pugi::xml_node root,
                                 const std::vector<std::string>& names);

// Patch applicability: decides for every DELTA of the tree whether it applies (install mode: the
// installed file matches its OLDFILE digest; mirror mode: the mirrored patch differs from its FILE
// digest) and writes isDirty accordingly. Once a DELTA of a FILE applies, the later ones are
// marked too. 0 or 525, 527, 528, 529 (logged).
int UpdateMarkPatchFiles(UpdateSession* session, pugi::xml_node root);

// The directory of a DESTINATION value: the path before the first ";", its macros expanded for
// `module`, "/" separators and no trailing "/". 0, 558 with *unresolved set when a macro is not
// defined, or the expansion's error.
int UpdateDestinationDirectory(UpdateSession* session, const char* module, const char* value,
                               KX_string* directory, bool* unresolved);

// True when `directory` (expanded, "/" separators) lies inside the install directory or one of the
// configured module install paths, after both are made absolute and normalised.
bool UpdateInstallPathAllowed(const UpdateSession* session, const KX_string& directory);
// The directory of those that holds `directory`; empty when none does.
std::string UpdateInstallRootOf(const UpdateSession* session, const KX_string& directory);

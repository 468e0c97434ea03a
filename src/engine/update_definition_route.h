// The definitions-update route of the definition module "VDF": the product's plug-in decides which
// definition files an update needs, instead of their digests.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

struct UpdateSession;

// Asks the definitions-update plug-in, loaded from `installDir`, which files of the definition
// module `module` need an update for the module's install directory. True when the route is
// taken: *files holds those names (last path components), and the session's merge flag is set.
// False when the module must fall back to the regular rule; the reason is logged (message 306
// for no usable file, 174 and the plug-in's reason for a failed creation, 175 for a failed list)
// and, with `forceUpdate` and usable files, the merge flag is set all the same. FILE elements the
// plug-in cannot handle get useRegularUpdate="true".
bool UpdateDefinitionRouteFiles(UpdateSession* session, pugi::xml_node module,
                                std::vector<std::string>* files);

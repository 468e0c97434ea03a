// Dirty marking of the index tree, as far as the download step needs it, and the one check that
// confines server-given install directories.
#pragma once

#include <string>

#include <pugixml.hpp>

#include "base/kx_string.h"

struct UpdateSession;

// Patch applicability: decides for every DELTA of the tree whether it applies (install mode: the
// installed file matches its OLDFILE digest; mirror mode: the mirrored patch differs from its FILE
// digest) and writes isDirty accordingly. Once a DELTA of a FILE applies, the later ones are
// marked too. 0 or 525, 527, 528, 529 (logged).
int UpdateMarkPatchFiles(UpdateSession* session, pugi::xml_node root);

// True when `directory` (expanded, "/" separators) lies inside the install directory or one of the
// configured module install paths, after both are made absolute and normalised.
bool UpdateInstallPathAllowed(const UpdateSession* session, const KX_string& directory);
// The directory of those that holds `directory`; empty when none does.
std::string UpdateInstallRootOf(const UpdateSession* session, const KX_string& directory);

// The pretest: a copy of the installation on which the modules' tests can work before the real
// install.
#pragma once

#include <cstdint>

#include <pugixml.hpp>

#include "base/kx_string.h"

struct UpdateSession;

// The directory below a module's install path that holds its pretest copy.
inline constexpr const char* UPDATE_PRETEST_DIR_NAME = "kxupdate_pretest";

// Whether the tree asks for a pretest: over the MODULE elements in document order, the first
// dirty module with a PRETEST value says yes; a module without isDirtyModule or NAME, or a dirty
// selfupdate module that would hand over to a new program, ends the scan with no.
bool UpdateHelperCheckRunPretest(UpdateSession* session, pugi::xml_document* tree);

// Sets *skipped, and when a pretest is needed (install mode only) clears it, copies installDir
// into pretestInstallDir and every module install path P into P/kxupdate_pretest (577 when that
// fails), and runs the pretest phases of the modules. 0 or the first failure.
int UpdatePerformRunPretest(UpdateSession* session, pugi::xml_document* tree, uint8_t* skipped);

// Copies the regular files and symbolic links directly inside `source` into `target` (made when
// missing); subdirectories are not copied. A link is recreated pointing to the last component of
// its target. A source that cannot be read is no error (nothing is copied). 0, 556 for an empty
// directory name, or 577 (logged) when the target cannot be made or an entry not copied.
int UpdateHelperDirCopyRecursive(UpdateSession* session, const KX_string& source,
                                 const KX_string& target);

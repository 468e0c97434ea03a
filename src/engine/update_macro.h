// Macros in the destination paths of the index: %INSTALL_DIR%, %PRETEST_INSTALL_DIR%, %TEMP_DIR%
// and the user's variables.
#pragma once

#include "base/kx_string.h"

struct UpdateSession;

// Expands the macros of *text for the module `module` (may be null): %PRETEST_INSTALL_DIR% is the
// module's install path joined with "kxupdate_pretest" (else pretestInstallDir), %INSTALL_DIR% the
// module's install path (else installDir), %TEMP_DIR% tempDir, any other %NAME% the user variable.
// 0, or 558 for an undefined variable: then *unresolved (optional) is set and *missing (optional)
// names the variable.
int UpdateHelperExpandMacro(UpdateSession* session, const char* module, KX_string* text,
                            bool* unresolved, KX_string* missing);

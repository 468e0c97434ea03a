// Names for temporary directories: a fresh name that does not exist yet, or the directory that an
// earlier run left behind.
#pragma once

#include "base/kx_string.h"

// Replaces the run of "X" at the end of a non-empty text, in place, by random letters and digits.
// Always 0.
int UpdcomUtilsGenerateTemplate(KX_string* text);

// Turns the parent directory in *directory into the path of a temporary directory: the first
// subdirectory whose name is the prefix (any case) followed by six characters is reused;
// otherwise a fresh, not yet existing name "<prefix>XXXXXX" with random characters is chosen. The
// directory itself is not created. 0; 22 for an empty parent; the system error when the parent
// cannot be read. On failure *directory becomes the prefix followed by "XXXXXX".
int UpdcomUtilsGenerateTempDirectory(KX_string* directory, const char* prefix);

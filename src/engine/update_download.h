// Downloading the dirty files of an index tree: size accounting, the per-file fetch over the
// servers, complete local copies, the patch route and the checks of what arrived.
#pragma once

#include <pugixml.hpp>

#include "base/kx_string.h"

struct UpdateSession;

// Sums the sizes and files to download into the progress record (544, 545, 546 on a bad tree).
int UpdateDldSumSizes(UpdateSession* session, pugi::xml_node root);
// Downloads every dirty file of the tree (0 or the first code that is not retried).
int UpdateDldFiles(UpdateSession* session, pugi::xml_document* tree);

// Where one FILE or DELTA of a module lives: the server-relative part (productRoot, SOURCE, NAME
// and the archive extension) and the local copy under tempDir.
struct UpdateDldPaths {
    KX_string relative;  // productRoot/SOURCE/NAME + extension, for the server
    KX_string local;     // tempDir/productRoot/SOURCE/NAME + extension
};
// 0; 549 when the element has no NAME (logged); 556 when the parts would leave the temporary
// directory (logged with message 5).
int UpdateDldElementPaths(UpdateSession* session, pugi::xml_node element, const KX_string& source,
                          bool patch, UpdateDldPaths* paths);

// The program check of a fetched file: files that begin like a Windows, ELF or Mach-O program must
// carry a valid signature (0, or 560 logged); other files pass.
int UpdateDldCheckProgramSignature(UpdateSession* session, const KX_string& path);

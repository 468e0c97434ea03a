// Comparing a file with a digest that the index gives for it.
#pragma once

#include <pugixml.hpp>

#include "base/kx_string.h"

struct UpdateSession;

// 0 when the file's digest equals the element's digest of `kind` (UPDCOM_DIGEST_KIND_*). No such
// digest: (error, 519, message 111, path), 519. A digest that cannot be computed (a missing file)
// returns its error. Different: with `log_difference` (info, 0, message 117, path, computed,
// expected), 530. *computed (optional) receives the file's digest.
int UpdateMarkCheckDigestWithElement(UpdateSession* session, pugi::xml_node element,
                                     const char* path, int kind, KX_string* computed,
                                     bool log_difference);
// The same comparison without logging: 0 when equal.
int CheckFileMd5(pugi::xml_node element, const char* path, int kind);

// Fetching one FILE or DELTA of the index over the servers.
#pragma once

#include <pugixml.hpp>

#include "base/kx_string.h"

struct UpdateSession;

// Fetches the element (a FILE, or a DELTA with `patch`) of a module with SOURCE `source`: from the
// current server with its retries, then from the next servers. A file fetched in install mode is
// unpacked and checked (digest, and the program signature when signatureCheck is set); a file that
// fails those checks is removed with its download. 0, 522, 561 (digest of the download wrong: the
// server was dropped), 560 (signature), or the server selection's error (537).
int UpdateDldFetchElement(UpdateSession* session, pugi::xml_node element, const KX_string& source,
                          bool patch);

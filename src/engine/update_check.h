// The steps of the index check: fetching, unpacking, checking and loading the master index, the
// product file and the info files into one index tree.
#pragma once

#include <memory>

#include <pugixml.hpp>

#include "base/kx_string.h"
#include "common/update_log_sink.h"

struct UpdateSession;

// What a fetched index file is; it decides the temporary name.
enum class UpdateIndexFileKind { master, product, info };

// Local path of a server-relative path: tempDir joined with it, "tmp_" before the last component
// when the session uses temporary names (not for the master index; the pair is recorded).
int UpdateCheckLocalPath(UpdateSession* session, const KX_string& path, UpdateIndexFileKind kind,
                         KX_string* local);
// Fetches the server-relative `path` from the current server base into its local path (through
// the retry loop, with the Host header). A path that would leave the temporary directory is
// refused: (error, 556, message 0, path, reason), 556.
int UpdateCheckFetch(UpdateSession* session, const KX_string& path, UpdateIndexFileKind kind,
                     KX_string* local);
// Copies a checked info file into the install directory: to installDir joined with `path` in
// mirror mode, else with its last component, as installed files are copied (temporary name and
// rename; nothing done when source and target are one file). Failure: logged, 559.
int UpdateCheckCopyIndexFile(UpdateSession* session, const KX_string& path,
                             const KX_string& local);

// Chooses the next server from the given working lists (server selection); 0, 522 or 537.
int UpdateSessionChooseNextServer(UpdateSession* session, KX_string* list, KX_string* peak,
                                  int order);
// The server list and order of the session's mode (intranet or internet).
int UpdateCheckServerOrder(const UpdateSession* session);

// The master step, the product-file step and the product-info step.
int UpdateCheckMasterStep(UpdateSession* session, const KX_string& servers, int order);
int UpdateCheckProductFileStep(UpdateSession* session);
int UpdateCheckProductInfoStep(UpdateSession* session);

// Loads an XML file (whitespace-only text dropped) into *tree, replacing what it held. Any
// failure: (error, 534, message 39), 534.
int UpdateHelperScewParserLoadXmlFile(const char* path, const UpdateLogSink& log,
                                      std::unique_ptr<pugi::xml_document>* tree);

// True when a server-relative path stays inside the directory it is joined to (a leading "/"
// is allowed). Otherwise logs (error, `code`, message 0, path, reason) and answers false.
bool UpdateCheckPathStaysInside(const UpdateSession* session, const KX_string& path, int code);

// After the index tree was built: the steps that follow a successful load (installing index
// files, marking, reading the selfupdate settings) as far as the settings ask for them.
int UpdateCheckAfterLoad(UpdateSession* session);

// What the dirty-marking steps share about the module being marked.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "base/kx_string.h"
#include "common/string_map.h"

struct UpdateSession;

// Decision flags of one FILE.
inline constexpr int UPDATE_MARK_LOCAL_NEWER = 1;  // the file that is there is newer (version rule)
inline constexpr int UPDATE_MARK_CLEAN = 2;        // checked and clean
inline constexpr int UPDATE_MARK_DIRTY = 4;        // the file must be fetched and installed
inline constexpr int UPDATE_MARK_PATCH = 8;        // a mirrored patch differs

struct UpdateMarkModule {
    pugi::xml_node element;
    const char* name = nullptr;  // NAME as written
    std::string key;             // NAME in upper case
    int type = 0;
    int policy = 0;
    KX_string source;            // SOURCE value; empty when there is none
    KX_string directory;         // where its files are: installed (install mode) or mirrored
    const UpdcomStringMap* osTree = nullptr;
    // The definition-file update's list of a definition module; null when there is none.
    const std::vector<std::string>* definitionFiles = nullptr;
};

// A server-given value that would lead outside the working directories, and the directory.
struct UpdateMarkRefusal {
    std::string value;
    std::string root;
};

// Checks the paths that the module's files would be read from and written to: SOURCE and every
// FILE and DELTA NAME must stay inside the temporary (and mirror) directory, the module's and
// every FILE's DESTINATION inside the install directories. True when all do; otherwise *refusal
// names the first value that does not. An expansion error other than an undefined macro is
// returned through *error.
bool UpdateMarkModulePathsAllowed(UpdateSession* session, const UpdateMarkModule& module,
                                  UpdateMarkRefusal* refusal, int* error);
// Logs a refused module: (error, `code`, message 5, value, directory).
void UpdateMarkLogRefusal(const UpdateSession* session, int code, const UpdateMarkRefusal& refusal);

// The directory of a FILE: its own DESTINATION when it has one that expands (in mirror mode with
// productRoot appended), else the module's. A DESTINATION with undefined macros is logged when
// `log` is set (error, 0, message 178, value). 0 or the expansion's error.
int UpdateMarkFileDirectory(UpdateSession* session, const UpdateMarkModule& module,
                            pugi::xml_node file, bool log, KX_string* directory);

// Decides one FILE that is not skipped: *flags receives UPDATE_MARK_* bits (UPDATE_MARK_CLEAN
// when nothing else was found). Fills GROUP and PROTECTION of a dirty file, adds it to the
// updated-files list and, in mirror mode with delta updates, marks its DELTA elements. 0 or an
// engine code (logged).
int UpdateMarkDecideFile(UpdateSession* session, const UpdateMarkModule& module,
                         pugi::xml_node file, int* flags);

// Writes attribute `name` as "true" or "false".
void UpdateMarkSetFlag(pugi::xml_node element, const char* name, bool value);

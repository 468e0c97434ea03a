// The update engine's public interface: the settings record UpdateData, the callbacks a front end
// gives the engine, the download progress record, the engine codes and the public operations.
//
// Texts that cross this interface are NUL-terminated "tchar" texts (plain char here) on the
// process heap, made and released only through UpdateUtilsTcharCopy / UpdateUtilsTcharFree (or
// UpdateUtilsMalloc / UpdateUtilsFree for other blocks), so that caller and library share one
// allocator. Every operation returns 0 or an engine code (common/update_codes.h); every operation
// but the settings, error, version and allocation functions first returns 593 when the library is
// not initialised.
#pragma once

#include <cstddef>

#include "common/update_codes.h"
#include "common/update_log_sink.h"
#include "common/update_records.h"

// ---------------------------------------------------------------------------------------------
// Library life cycle.

// UpdateAppInit(0, null, null, null).
int UpdateInit();
// Starts the base library (its error is returned), the transfer library (509) and the TLS set-up
// (509), and marks the library initialised; 0 at once when it already is.
int UpdateAppInit(int flags, int* argc, const char* const** argv, const char* const** env);
// Undoes UpdateAppInit when the library is initialised. Always 0.
int UpdateUninit();
bool UpdateIsInited();
// "2.1.1.12".
const char* UpdateGetVersion();
// The message identifier of an engine code; 10 for a code without one.
int UpdateStrError(int code);
int UpdateGetError(int code);
// The four-part version of a file (common/file_version.h). 0; 556 when no version was found or an
// argument is null; 557 without memory.
int UpdateGetFileVersion(const char* path, int* major, int* minor, int* third, int* fourth);

// ---------------------------------------------------------------------------------------------
// Settings.

// Clears the record and sets the defaults. 556 for null.
int UpdateDataInit(UpdateData* data);
// When the record owns its texts (UPDATE_DATA_OWNS_STRINGS), frees both pair blocks and every
// text, leaving them null; otherwise does nothing. 556 for null.
int UpdateDataUninit(UpdateData* data);

// ---------------------------------------------------------------------------------------------
// A single download without a session.

// Downloads `source` (an http://, https:// or ftp:// URL, or an absolute path) into
// `destination` with the settings of `data`, reporting through `log` with `log_context`. The
// destination's parent directory is created first (permissions 0700; 549 when it cannot be).
// With `installMode` set, the file is then unpacked into the destination's path without its last
// extension. 0 or the download's or the unpacking's code; 556 for a null argument.
int UpdateDownloadFile(const char* source, const char* destination, const UpdateData* data,
                       UpdateLogCallback log, void* log_context);

// ---------------------------------------------------------------------------------------------
// Utilities.

// Replaces *out by a copy of text. 556 for a null argument, 557 without memory.
int UpdateUtilsTcharCopy(char** out, const char* text);
// Frees *text and sets it to null. 556 for a null reference.
int UpdateUtilsTcharFree(char** text);
void* UpdateUtilsMalloc(size_t size);
void UpdateUtilsFree(void* block);
// The full path of the program started as `argv0` into *out (a tchar text). 556 for a null
// argument or when the program cannot be found; 557 without memory.
int UpdateUtilsGetAppName(const char* argv0, char** out);
// Removes a directory tree (symbolic links inside are removed, not followed). A missing directory
// is no error; other failures return 590. 556 for a null or empty path.
int UpdateUtilsDirRemoveRecursive(const char* directory);

// ---------------------------------------------------------------------------------------------
// Sessions. Every operation returns 593 before UpdateInit and 556 for a null session.

struct UpdateSession;

// Kinds of UpdateGetSessionData / UpdateFreeSessionData.
inline constexpr int UPDATE_SESSION_DATA_SELFUPDATE_RESULT = 0;  // an int
inline constexpr int UPDATE_SESSION_DATA_UPDATED_FILES = 1;      // an UpdateFileListNode list

// One node of the list of updated files; texts and nodes are on the engine's allocator.
struct UpdateFileListNode {
    char* text;
    UpdateFileListNode* next;
};

// Opens a session with a copy of `data`; the callbacks record is copied too. Errors of the
// download manager are returned as they are; 557 without memory.
int UpdateSessionInit(UpdateSession** session, const UpdateCallbacks* callbacks,
                      const UpdateData* data);
// Releases everything the session owns and nulls the reference.
int UpdateSessionUninit(UpdateSession** session);
// UpdateSessionClearEx(session, 1).
int UpdateSessionClear(UpdateSession* session);
// Prepares a new update cycle: clears the progress record and the server-selection state, sets
// the up-to-date flag, and keeps trying the last server first when bit 0 of keepServer is set.
int UpdateSessionClearEx(UpdateSession* session, int keepServer);

// Kind 0 writes the selfupdate process's result into *(int*)out; kind 1 makes a list of the
// updated files in *(UpdateFileListNode**)out (null when there are none); other kinds do nothing.
int UpdateGetSessionData(UpdateSession* session, int kind, void* out);
// Kind 1 frees the list *(UpdateFileListNode**)data and nulls it (556 when it is null already);
// other kinds do nothing.
int UpdateFreeSessionData(int kind, void* data);

// Downloads a full URL or absolute path with the session's download manager through the retry
// loop; with `unpack`, unpacks the result into the destination without its last extension.
int UpdateSessionDownloadFile(UpdateSession* session, const char* source, const char* destination,
                              bool unpack);
// Downloads the server-relative `path` from a server of `servers` (see UpdateServerSpec) into
// `destination`, server after server, until one succeeds, 522, or no server is left.
struct UpdateServerSpec {
    const char* servers;      // list text (may be null)
    const char* peakServers;  // peak-handling list text (may be null)
    int order;                // UPDATE_SERVER_ORDER_*
    uint8_t flags;            // bit 0: unpack after the download
};
int UpdateSessionDownloadFileEx(UpdateSession* session, const UpdateServerSpec* spec,
                                const char* path, const char* destination);

// ---------------------------------------------------------------------------------------------
// The index check.

// Builds the index tree of the servers' info files into *tree (which must be null) and reports
// whether the installation is up to date. When nothing is to be done the tree stays null. The
// caller frees the tree with UpdateIndexTreeFree.
int UpdateSessionCheckForFiles(UpdateSession* session, pugi::xml_document** tree,
                               uint8_t* upToDate);
int UpdateCheckForFiles(UpdateSession* session, pugi::xml_document** tree, uint8_t* upToDate);
void UpdateIndexTreeFree(pugi::xml_document** tree);

// Copies `source` as a new last child of `target`, attributes and children included (539 for an
// unnamed child, logged).
int UpdateCheckInsertElement(UpdateSession* session, pugi::xml_node target, pugi::xml_node source);
// Adds a child named like `source` to `target` with its text and attributes; *added (optional)
// receives it. 540 when the source has no name (logged).
int UpdateCheckInsertChildElement(UpdateSession* session, pugi::xml_node target,
                                  pugi::xml_node source, pugi::xml_node* added);
// Adds the attribute's name and value to the element. 541 when either is missing (logged).
int UpdateCheckInsertAttribute(UpdateSession* session, pugi::xml_node element,
                               pugi::xml_attribute attribute);

// Downloads every dirty file of the tree: patches where they apply (install mode with delta
// updates), otherwise the whole files, each checked against its digest.
int UpdateSessionDownloadFiles(UpdateSession* session, pugi::xml_document* tree);

// When a dirty module of the tree asks for a pretest (install mode), copies the installation for
// it and runs the modules' pretest phases; *skipped tells whether no pretest was needed. 0, 577
// when the copy failed, or a module's failure.
int UpdateSessionRunPretest(UpdateSession* session, pugi::xml_document* tree, uint8_t* skipped);

// Installs the dirty modules of the tree into their directories (580 when the install failed and
// was rolled back; 571 when a selfupdate process was started).
int UpdateSessionInstallFiles(UpdateSession* session, pugi::xml_document* tree);

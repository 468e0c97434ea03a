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

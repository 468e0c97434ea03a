// The selfupdate: the index updates the running program itself. The engine installs the new
// files, starts the new program with a settings file that tells it what the old one did, and
// tells its caller to end.
#pragma once

#include <string>

struct UpdateSession;

// The settings file's name in tempDir.
inline constexpr const char* UPDATE_SELFUPDATE_SETTINGS_FILE = "selfUpdateSettings.txt";

// Starts the new program of the selfupdate module `module`: the command line gets the options
// that keep the new program from another selfupdate (and, when there is something to pass on,
// the settings file), and programName runs with it. 571 when it ran (its exit code is the
// session's selfupdate result and the caller must end with it); 573 when the settings file could
// not be written; 565 as it is; any other failure 570.
int UpdateProcessSelfupdate(UpdateSession* session, const char* module);

// Writes the settings file into tempDir: one "FILE_TO_REMOVE=<path>" line per backup file, then
// one "UPDATED_FILE=<name>" line per updated file, each ending in CR LF. Its path goes into *path.
// 0, or 573 (logged with messages 0 and 142).
int UpdateHelperSaveSelfUpdateSettings(UpdateSession* session, std::string* path);

// Reads the settings file that selfupdateSettingsFile names: FILE_TO_REMOVE lines remove their
// file, UPDATED_FILE lines add to the updated files. A value is the rest of its line after the
// first "=" (CR, LF and blanks at its end removed); a last line without LF is not read; other keys
// are ignored. 0, or 574 when the file cannot be read (nothing logged).
int UpdateHelperLoadSelfUpdateSettings(UpdateSession* session);

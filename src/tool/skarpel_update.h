// One update run of the engine: the session and the product cycle inside it.
#pragma once

#include "common/update_records.h"

struct SkarpelData;

// Outcomes of an update run and of the tool's steps. They lie apart from system error numbers,
// engine codes and base-library codes, so that a code passed up from below is never read as one
// of them.
inline constexpr int SKARPEL_OUTCOME_UPDATED = 0;          // files were installed
inline constexpr int SKARPEL_OUTCOME_NOTHING_DIRTY = 10001; // nothing needed an update
inline constexpr int SKARPEL_OUTCOME_SESSION_FAILED = 10006;
inline constexpr int SKARPEL_OUTCOME_STEP_FAILED = 10007;  // a file step of the tool failed
// The engine ended the run on behalf of a program it started: no archive and no report, the
// process exits with SKARPEL_EXIT_CHILD_FAILED, or with SkarpelData::selfupdateResult.
inline constexpr int SKARPEL_OUTCOME_CHILD_FAILED = 10254;
inline constexpr int SKARPEL_OUTCOME_SELFUPDATE_EXIT = 10571;

// Opens a session with the callbacks and the run context's settings, runs the product cycle
// (restarting it with the next server after a digest failure) and closes the session. Returns
// SKARPEL_OUTCOME_UPDATED or SKARPEL_OUTCOME_NOTHING_DIRTY when the staging directory holds the
// bundle's files; the two process-ending outcomes above; any other value is a failure that has
// been logged. The engine's 2 ("restart requested") is not taken as success: this engine never
// asks for it, and a bare 2 from below is a system error number.
int SkarpelUpdate(UpdateCallbacks* callbacks, SkarpelData* data);

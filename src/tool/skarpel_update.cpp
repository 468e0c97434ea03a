// The product cycle: session, check, info-file copy, marking, download and install.
//
// The engine's update session is not part of this build yet; until it is, a run stops here with
// an error, before anything is written.
#include "tool/skarpel_update.h"

#include "logging/log_calls.h"
#include "tool/skarpel_data.h"

int SkarpelUpdate(UpdateCallbacks*, SkarpelData*) {
    LogError("%s",
             "The update engine of this build cannot run an update session yet; no bundle was "
             "made.\n");
    return SKARPEL_OUTCOME_NOT_AVAILABLE;
}

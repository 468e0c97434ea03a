// The patch manager: rebuilds a new version of a file (the target) from the version at hand (the
// reference) and a downloaded delta (see transfer/zdelta.h for the delta format and its limits).
//
// The reference is read whole into memory; the delta is read and the target written in blocks.
// The target is written under a temporary name in its directory and renamed into place once it
// is complete, so a delta that does not rebuild leaves no target behind and an earlier file of
// that name untouched. The manager checks no digest: the caller checks the target afterwards.
//
// Every function returns 0 or an engine code (common/update_codes.h); failures are sent to the log
// callback at the error level with the settings' logContext.
#pragma once

#include "base/kx_string.h"
#include "common/update_records.h"

struct UpdatePatchManager;
struct UpdatePatchManagerZdelta;

// Creates a manager without a back end in *out. Only the settings' logContext is read (when the
// back end is made), so `settings` must outlive the manager. 556 when `out` or `settings` is null;
// 557 without memory.
int UpdatePatchManagerInit(UpdatePatchManager** out, const UpdateData* settings,
                           UpdateLogCallback log);

// Rebuilds `target` from `reference` and `delta`. 556 for a null manager or an empty path. The
// first call makes the back end, and only when the delta's name ends in "delta" (exact case):
// otherwise 554 (message 54). Later calls go to the back end whatever the name. Else the back
// end's result.
int UpdatePatchManagerUncompress(UpdatePatchManager* manager, const KX_string& reference,
                                 const KX_string& target, const KX_string& delta);

// Releases the manager and its back end and sets *manager to null. 556 for a null reference or
// manager.
int UpdatePatchManagerUninit(UpdatePatchManager** manager);

// The back end; Init and Uninit follow the front's rules. Uncompress: 0; 556 as the front; 555
// when a file cannot be opened, sized, read or written, the reference or the delta is empty, or
// the delta does not rebuild (message 0, 1 or 2 with the path and the reason where a file is
// concerned, always followed by message 55); 557 without memory.
int UpdatePatchManagerZdeltaInit(UpdatePatchManagerZdelta** out, const UpdateData* settings,
                                 UpdateLogCallback log);
int UpdatePatchManagerZdeltaUncompress(UpdatePatchManagerZdelta* manager,
                                       const KX_string& reference, const KX_string& target,
                                       const KX_string& delta);
int UpdatePatchManagerZdeltaUninit(UpdatePatchManagerZdelta** manager);

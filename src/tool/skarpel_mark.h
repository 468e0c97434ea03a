// The tool's own marking of the index tree.
//
// The engine's marking is off in a bundle run. The tool looks for every module's files in its
// temporary directory (where the engine downloads): a file is dirty when it is missing there,
// differs from its index digest or carries an older version. Before installing, everything is
// marked dirty, so that the engine installs every file and the bundle is complete.
#pragma once

struct SkarpelData;

// Marks FILE ("isDirty") and MODULE ("isDirtyModule") elements, fills updatedFiles and clears
// nothingDirty when something needs an update. 0; 13 (no root or an unnamed element, message
// 35); 11 (a module without DESTINATION or SOURCE, message 34, or a path that leaves the
// temporary directory); 10 (a FILE without NAME or OS, message 33); 17 (a local file newer than
// the index, messages 114 and 119).
int SkarpelMarkDirtyFiles(SkarpelData* data);
// Marks every FILE, DELTA and MODULE dirty. 0; 13 (message 35), 11 (message 34), 12 (message 57).
int SkarpelMarkPrivateDirtyFiles(SkarpelData* data);

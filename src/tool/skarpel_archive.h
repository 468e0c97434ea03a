// The bundle archive: the staging directory packed into one zip file.
//
// The archive is written under a temporary name next to its final name and renamed over it only
// when it is complete, so a failed run never leaves a partial archive and never destroys the
// previous bundle.
#pragma once

#include "base/kx_string.h"
#include "logging/kx_logger.h"

struct SkarpelData;

// Writes every regular file under `directory` (any depth, relative names joined with "/") into a
// new zip archive at `archive_path`. Links and other non-regular entries are left out. 0; 22 for
// an empty directory name; -1 when the archive cannot be created; 4 (EINTR) when the run was
// interrupted; otherwise the failing step's system error or minizip result. Every failure is
// logged; on failure nothing is left at the temporary name and an earlier archive stays.
int SkarpelZipDir(KX_Logger* appender, int callback_id, const KX_string& archive_path,
                  const KX_string& directory);
// Gives the info-file copy of next-generation Windows bundles its plain name, then writes the
// archive from the staging directory and logs 2040. The zip result, or the rename's error.
int SkarpelHelperCreateArchive(SkarpelData* data);

// The cache manager's temporary directory, where the descriptions of a running check wait until
// they are copied into the cache.
#pragma once

#include "transfer/cache_manager.h"

// Makes sure the manager has its temporary directory: the one made earlier in this check, else
// a directory "cache-tmp_XXXXXX" in the cache directory, which is created, or emptied when an
// earlier run left it behind, so that no description of an earlier check is ever copied into the
// cache. 0, or the system's error number, logged as (error, error number, message 9, path, error
// text).
int CacheTmpDirMake(cache_manager* manager);

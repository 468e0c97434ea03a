// The module cache: for every module, the description that the last successful update accepted.
//
// A description is the text of a MODULE element, cut byte for byte out of an info file (see
// transfer/module_description.h), kept in the cache directory as "module-" + the module name in
// lower case + ".info". When a later update reads an info file, each module's VERSION there is
// compared with the cached description's: a module that the server offers in an older version
// than the cache holds gets policy 2 and is skipped, so a server that lags behind never turns a
// module back; a module without a cached description switches the check to forced mode.
//
// Descriptions of a running check are first written into a temporary directory "cache-tmp_XXXXXX"
// inside the cache directory, and copied into the cache only once the check or the installation
// has succeeded. Each copy is written to a temporary name and renamed over the cached file, so an
// interrupted copy leaves the previous description whole.
//
// How the update session drives it:
//
//   At session start:
//       cache_manager_create(&cache, callbacks.log, data.logContext);
//       cache_manager_cache_dir_set(cache, cacheDir);
//       cache_manager_signature_info_check_set(cache, signatureInfoCheck);
//   At the start of every check (also when a check is repeated after 561, without
//   UpdateSessionClear), and again when a dump returned 604:
//       cache_manager_begin_check(cache, cacheDir, signatureInfoCheck, &moduleTable);
//     which removes what an earlier check left in the temporary directory and empties the
//     session's module table, so every check starts clean.
//   For every info file that was fetched, unpacked, checked and loaded:
//       cache_manager_dump(cache, &moduleTable, &settings.forceUpdate, unpackedPath, &moduleNames);
//     0: go on. 604: forceUpdate is now set; call cache_manager_begin_check and read the same
//     info file again. Anything else: the info file is unusable; try the next server.
//   After a successful check and after a successful installation:
//       cache_manager_copy_from_tmp_to_cache(cache);
//     a failure is logged here (559, message 102) and by the caller (error, 603, message 185,
//     cache directory); the cache keeps its previous descriptions.
//   At session end:
//       cache_manager_cleanup(cache); cache_manager_destroy(&cache);
//
// Results are 0 or engine codes (common/update_codes.h), except where the system's error number
// of a failing file operation is passed through as noted; every failure is logged through the log
// callback first.
#pragma once

#include <string>
#include <vector>

#include "base/kx_file_dir.h"
#include "base/kx_string.h"
#include "common/update_log_sink.h"
#include "common/update_records.h"
#include "transfer/module_table.h"

// Prefix of the temporary directory inside the cache directory.
inline constexpr const char* CACHE_MANAGER_TMP_PREFIX = "cache-tmp_";

struct cache_manager {
    // When set, each description takes in the signature comment that follows the module, and a
    // cached description's signature is checked before it is read.
    bool signatureInfoCheck = false;
    KX_string cacheDir = KX_string::from(".");
    // The temporary directory once the first description of a check was written; else empty.
    KX_string tmpCacheDir;
    UpdateLogSink log;
};

// Creates a manager whose cache directory is ".". 0; 556 when `out` or `log` is null or *out
// already holds a manager; 557 when it cannot be allocated.
int cache_manager_create(cache_manager** out, UpdateLogCallback log, void* log_context);
// Releases the manager and nulls the reference; the temporary directory is left alone (call
// cache_manager_cleanup first). 0; 556 for a null reference or manager.
int cache_manager_destroy(cache_manager** manager);

// 0; 556 for a null manager (557 when the directory text cannot be copied).
int cache_manager_signature_info_check_set(cache_manager* manager, bool flag);
int cache_manager_cache_dir_set(cache_manager* manager, const KX_string& directory);
// A copy of the cache directory; the empty text for a null manager.
KX_string cache_manager_cache_dir_get(const cache_manager* manager);

// Empties the cache directory and temporary directory texts and clears the signature flag. The
// temporary directory itself is not removed. 0; 556 for a null manager.
int cache_manager_clear(cache_manager* manager);

// Starts a check afresh: removes the temporary directory (cache_manager_cleanup), clears the
// manager, sets the cache directory and the signature flag again, and empties the module table.
// 0; 556 for a null manager or table; 557 without memory.
int cache_manager_begin_check(cache_manager* manager, const KX_string& cache_dir,
                              bool signature_info_check, UpdateModuleTable* table);

// Records the modules of one checked info file (see the header comment for the session's side).
// For each MODULE: the module is added to `table` (key: its name in upper case); when
// `module_names` is empty or names it (in any case), it is decided unless an earlier info file of
// this check already gave it a version:
//   - no VERSION child: policy 0 (1 in forced mode), nothing written;
//   - a VERSION that is not a version number: (error, 559, message 101), 559;
//   - no usable cached description: outside forced mode *force_update becomes true and the dump
//     ends with (warning, 604, message 186) and 604; in forced mode the module goes on as new;
//   - the description is written into the temporary directory in forced mode or when the cached
//     version is lower than or equal to the offered one; policy 2 when the offered version is
//     lower than the cached one (outside forced mode), else 1.
// Other results: 556 for a null argument; the whole-file read codes (595, 596, 599) for an info
// file that cannot be read; 597 for an empty file or malformed module text (error, 597, message
// 180, path), and for a module name holding "/" or "\" (error, 597, message 5, file name, cache
// directory); 557 without memory; 595 or 598 when a description cannot be written; the system's
// error number when the temporary directory cannot be made (message 9). A failure inside a module
// removes the temporary directory.
int cache_manager_dump(cache_manager* manager, UpdateModuleTable* table, bool* force_update,
                       const char* info_path, const std::vector<std::string>* module_names);

// Copies every description of the temporary directory into the cache directory (replacing the
// cached file through a temporary name and a rename; permissions rw-r-----). 0 when there is
// nothing to copy; 556 for a null manager; else the system's error number of the first copy that
// fails, logged as (error, 559, message 102, source, cache directory, error text). The temporary
// directory stays until cache_manager_cleanup.
int cache_manager_copy_from_tmp_to_cache(cache_manager* manager);

// Removes the temporary directory with everything in it, when there is one, and forgets it. A
// failure is logged as (warning, error number, message 164, path, error text) and returned.
// 0; 556 for a null manager.
int cache_manager_cleanup(cache_manager* manager);

// The listing filter of the temporary directory: true for a regular file whose name begins with
// "module-" and ends with ".info".
bool cache_manager_modules_template_entry_func(const KX_finfo* info, void* user_data);

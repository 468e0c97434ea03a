/*
 * Public utility entry points of the engine, each passing on to a common helper; the two that do
 * work first check that the engine is initialised and that the arguments are usable.
 */
#include <cerrno>

#include "base/kx_file_dir.h"
#include "base/kx_cstring.h"
#include "common/program_location.h"
#include "common/text_util.h"
#include "engine/update.h"

int UpdateUtilsTcharCopy(char** out, const char* text) { return UpdcomUtilsTcharCopy(out, text); }

int UpdateUtilsTcharFree(char** text) { return UpdcomUtilsTcharFree(text); }

void* UpdateUtilsMalloc(size_t size) { return UpdcomUtilsMalloc(size); }

void UpdateUtilsFree(void* block) { UpdcomUtilsFree(block); }

int UpdateUtilsGetAppName(const char* argv0, char** out) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (argv0 == nullptr || out == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // An empty full name counts as a bad argument; otherwise it is copied into newly allocated
    // *out.
    const KX_string name = UpdcomUtilsGetFullProgramName(argv0);
    if (name.empty()) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomUtilsTcharCopy(out, name.c_str());
}

int UpdateUtilsDirRemoveRecursive(const char* directory) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (directory == nullptr || *directory == '\0') return UPDATE_ERR_INVALID_ARGUMENT;
    KX_pool* raw = nullptr;
    // A pool for the removal's allocations; a failure to make it is reported as no memory.
    if (KX_pool_create(&raw) != 0) return UPDATE_ERR_NO_MEMORY;
    const KX_pool_ptr pool(raw);
    // The base library's removal: links inside the tree go without their targets.
    const int result = KX_dir_remove_recursive(directory, pool.get(), KX_DIR_REMOVE_IGNORE_MISSING);
    if (result == ENOMEM) return UPDATE_ERR_NO_MEMORY;
    // A directory that does not exist counts as removed; any other error becomes the
    // remove-directory code.
    return result == 0 || result == ENOENT ? UPDATE_OK : UPDATE_ERR_REMOVE_DIR;
}

#include <filesystem>
#include <new>
#include <system_error>

#include "base/kx_no_memory.h"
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
    const KX_string name = UpdcomUtilsGetFullProgramName(argv0);
    if (name.empty()) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomUtilsTcharCopy(out, name.c_str());
}

int UpdateUtilsDirRemoveRecursive(const char* directory) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (directory == nullptr || *directory == '\0') return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        std::error_code error;
        // remove_all removes symbolic links themselves and never follows them out of the tree.
        std::filesystem::remove_all(directory, error);
        return error ? UPDATE_ERR_REMOVE_DIR : UPDATE_OK;
    });
}

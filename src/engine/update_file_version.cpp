/*
 * Reads the four-part version of the file at `path` by delegating the work, once the engine is
 * initialized and every argument is non-null.
 */
#include "common/file_version.h"
#include "engine/update.h"

int UpdateGetFileVersion(const char* path, int* major, int* minor, int* third, int* fourth) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (path == nullptr || major == nullptr || minor == nullptr || third == nullptr ||
        fourth == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    return UpdcomFileVersionInitFromFileEx(path, major, minor, third, fourth);
}

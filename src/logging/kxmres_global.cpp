// The process-wide message-resource handle of the byte functions.
#include <memory>

#include "logging/kxmres.h"

namespace {
// Function-local static: created on first use and shared by every process-wide byte function in
// this file.
std::unique_ptr<kxmres_handle>& global_handle() {
    static std::unique_ptr<kxmres_handle> handle;
    return handle;
}
}  // namespace

int kxmres_initA(const char* path) {
    // A loaded handle is refused, not replaced; call kxmres_cleanupA first. A failed load leaves
    // the global empty, since the loaders assign only on success.
    if (global_handle() != nullptr) return KXMRES_ERR_GENERAL;
    return kxmres_initA_mf(path, &global_handle());
}

int kxmres_initembA(const char* name, const char* path) {
    if (global_handle() != nullptr) return KXMRES_ERR_GENERAL;
    return kxmres_initembA_mf(name, path, &global_handle());
}

int kxmres_wcsinitA(const wchar_t* path) {
    if (global_handle() != nullptr) return KXMRES_ERR_GENERAL;
    return kxmres_wcsinitA_mf(path, &global_handle());
}

int kxmres_vgetMessageA(int id, int arg_count, char** output, size_t output_size, va_list args) {
    // No handle gives -1 here, where the _mf function would report -7.
    if (global_handle() == nullptr) return KXMRES_ERR_GENERAL;
    return kxmres_vgetMessageA_mf(global_handle().get(), id, arg_count, output, output_size, args);
}

int kxmres_getMessageA(int id, int arg_count, char** output, size_t output_size, ...) {
    // The va_list is built here and handed down; va_end runs after the lookup has consumed it.
    va_list args;
    va_start(args, output_size);
    const int result = kxmres_vgetMessageA(id, arg_count, output, output_size, args);
    va_end(args);
    return result;
}

int kxmres_cleanupA() {
    if (global_handle() == nullptr) return KXMRES_ERR_GENERAL;
    // Resetting through the _mf function leaves the global null, so a new load is accepted.
    return kxmres_cleanupA_mf(&global_handle());
}

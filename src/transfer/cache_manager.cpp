/*
 * Holds the session's cache settings and moves accepted module descriptions from the temporary
 * directory into the cache directory. cache_manager_begin_check resets the manager and the module
 * table before each check; descriptions are then written under tmpCacheDir.
 * cache_manager_copy_from_tmp_to_cache lists that directory with
 * cache_manager_modules_template_entry_func and copies each listed file by reading it whole and
 * replacing the cached file of the same name. File failures come back as the system's error
 * number, argument errors as engine codes.
 */
#include "transfer/cache_manager.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/kx_cstring.h"
#include "base/kx_strarray.h"
#include "common/update_codes.h"
#include "transfer/whole_file.h"

namespace {

// Permissions of a cached description: owner read and write, group read.
constexpr mode_t kDescriptionMode = 0640;

// Copies one description into the cache: 0 or the system's error number.
int copy_description(const cache_manager& manager, const std::string& name) {
    // Both paths join the directory and the name with "/", e.g. tmpCacheDir
    // "cache/cache-tmp_ab12cd" and "module-core.info" give
    // "cache/cache-tmp_ab12cd/module-core.info", written to "<cacheDir>/module-core.info".
    const std::string source = manager.tmpCacheDir.str() + "/" + name;
    std::string content;
    // A read failure returns its error number before anything is written, so the cached file stays
    // untouched.
    const int read = UpdateReadWholeFile(source, &content);
    if (read != 0) return read;
    // The cached file is replaced through a temporary name and a rename, so a failed write leaves
    // the previous description whole.
    return UpdateReplaceFileAtomically(manager.cacheDir.str() + "/" + name, content,
                                       kDescriptionMode);
}

int copy_all(cache_manager* manager) {
    KX_pool* raw = nullptr;
    // Without a pool the copy fails with ENOMEM before anything is listed.
    if (KX_pool_create(&raw) != 0) return ENOMEM;
    const KX_pool_ptr pool(raw);
    KX_strarray* listed = nullptr;
    const int listing =
        KX_dir_get_entries(manager->tmpCacheDir, cache_manager_modules_template_entry_func, nullptr,
                           pool.get(), &listed);
    // The listing is owned before the result is checked, so a partial listing is released on
    // failure too; it is declared after the pool and so released before it.
    const KX_strarray_ptr names(listed);
    if (listing != 0) {
        manager->log.log(
            UPDATE_LOG_ERROR, UPDATE_ERR_COPY_FILE, 102,
            {manager->tmpCacheDir.c_str(), manager->cacheDir.c_str(), std::strerror(listing)});
        return listing;
    }
    const int32_t count = KX_dynarray_count_get(names.get());
    // The loop stops at the first failing file: files copied before it stay replaced in the cache,
    // the rest keep their previous descriptions.
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = KX_strarray_item_get_cstr(names.get(), static_cast<uint32_t>(i));
        const int copied = copy_description(*manager, name);
        if (copied != 0) {
            const std::string source = manager->tmpCacheDir.str() + "/" + name;
            manager->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_COPY_FILE, 102,
                             {source.c_str(), manager->cacheDir.c_str(), std::strerror(copied)});
            return copied;
        }
    }
    return 0;
}

}  // namespace

int cache_manager_create(cache_manager** out, UpdateLogCallback log, void* log_context) {
    // A non-null *out is refused with 556 rather than overwritten.
    if (out == nullptr || log == nullptr || *out != nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] {
        auto manager = std::make_unique<cache_manager>();
        // *out is set only after the manager is fully built, so a failed allocation leaves it
        // null.
        manager->log = UpdateLogSink(log, log_context);
        *out = manager.release();
        return UPDATE_OK;
    });
}

int cache_manager_destroy(cache_manager** manager) {
    if (manager == nullptr || *manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    std::unique_ptr<cache_manager> owned(*manager);
    *manager = nullptr;
    return UPDATE_OK;
}

int cache_manager_signature_info_check_set(cache_manager* manager, bool flag) {
    if (manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    manager->signatureInfoCheck = flag;
    return UPDATE_OK;
}

int cache_manager_cache_dir_set(cache_manager* manager, const KX_string& directory) {
    if (manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] {
        manager->cacheDir = KX_string::from(directory.view());
        return UPDATE_OK;
    });
}

KX_string cache_manager_cache_dir_get(const cache_manager* manager) {
    if (manager == nullptr) return KX_string();
    return KX_guard_no_memory(KX_string(),
                              [&] { return KX_string::from(manager->cacheDir.view()); });
}

int cache_manager_clear(cache_manager* manager) {
    if (manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Only the texts are reset; the temporary directory stays on disk, which is why begin_check
    // calls cleanup first.
    manager->cacheDir = KX_string();
    manager->tmpCacheDir = KX_string();
    manager->signatureInfoCheck = false;
    return UPDATE_OK;
}

int cache_manager_begin_check(cache_manager* manager, const KX_string& cache_dir,
                              bool signature_info_check, UpdateModuleTable* table) {
    if (manager == nullptr || table == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // A failed removal is logged as a warning; the directory is emptied when it is reused.
    cache_manager_cleanup(manager);
    // Cleanup must come before clear: clear forgets tmpCacheDir, which cleanup needs to find the
    // directory.
    cache_manager_clear(manager);
    UpdateModuleTableClear(table);
    cache_manager_signature_info_check_set(manager, signature_info_check);
    // Only this last step's result is returned; the earlier steps cannot fail once the null checks
    // have passed, except for a logged cleanup failure.
    return cache_manager_cache_dir_set(manager, cache_dir);
}

int cache_manager_copy_from_tmp_to_cache(cache_manager* manager) {
    if (manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // An empty tmpCacheDir means no description was written in this check, so the cache is left
    // alone.
    if (manager->tmpCacheDir.empty()) return UPDATE_OK;
    // Running out of memory while copying is logged and reported as ENOMEM, in line with the other
    // error numbers this function returns.
    return KX_guard_no_memory(
        [&] {
            manager->log.NoMemory();
            return ENOMEM;
        },
        [&] { return copy_all(manager); });
}

bool cache_manager_modules_template_entry_func(const KX_finfo* info, void*) {
    if (info == nullptr || info->filetype != KX_FILETYPE_REG || info->name == nullptr) {
        return false;
    }
    const std::string_view name = info->name;
    // "module-core.info" passes; "core.info" and "module-core.info.tmp" do not.
    return name.starts_with("module-") && name.ends_with(".info");
}

/*
 * Keeps per-module records in a map keyed by the upper-cased name, with look-up, add and clear,
 * and single-field getters and setters built on shared templates. Every helper finds its entry
 * through UpdateModuleTableFind, so a setter never creates an entry: UpdateModuleTableAdd must
 * have run for that name first. Running out of memory during a look-up or an insertion gives null
 * or an engine code through the guards instead of an exception.
 */
#include "transfer/module_table.h"

#include "base/kx_no_memory.h"
#include "common/update_codes.h"

std::string UpdateModuleNameKey(std::string_view name) {
    std::string key(name);
    for (char& ch : key) {
        // Works byte by byte, so "core" and "Core" share the key "CORE" while non-ASCII bytes stay
        // as given.
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return key;
}

UpdateModuleData* UpdateModuleTableFind(UpdateModuleTable* table, std::string_view name) {
    if (table == nullptr) return nullptr;
    return KX_guard_no_memory(nullptr, [&]() -> UpdateModuleData* {
        // Building the key allocates a string, which is why even a look-up runs under the
        // no-memory guard.
        const auto found = table->modules.find(UpdateModuleNameKey(name));
        return found != table->modules.end() ? &found->second : nullptr;
    });
}

UpdateModuleData* UpdateModuleTableAdd(UpdateModuleTable* table, std::string_view name) {
    if (table == nullptr) return nullptr;
    return KX_guard_no_memory(nullptr, [&] {
        // try_emplace leaves an existing entry untouched, so adding a name twice, or in another
        // case, returns the same record with its fields kept.
        return &table->modules.try_emplace(UpdateModuleNameKey(name)).first->second;
    });
}

void UpdateModuleTableClear(UpdateModuleTable* table) {
    if (table != nullptr) table->modules.clear();
}

namespace {

// Runs `use` on the module's entry: 556 when there is none or an argument is null.
template <typename Use>
int with_entry(UpdateModuleTable* table, const char* name, Use&& use) {
    if (name == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // A null table also ends here, since Find answers null for it.
    UpdateModuleData* entry = UpdateModuleTableFind(table, name);
    if (entry == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] { return use(*entry); });
}

template <typename Value>
int get_field(UpdateModuleTable* table, const char* name, Value* out,
              Value UpdateModuleData::*field) {
    // The out pointer is checked before the look-up, so a null one gives 556 even for a module
    // that exists.
    if (out == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return with_entry(table, name, [&](UpdateModuleData& entry) {
        *out = entry.*field;
        return UPDATE_OK;
    });
}

template <typename Value>
int set_field(UpdateModuleTable* table, const char* name, const Value& value,
              Value UpdateModuleData::*field) {
    return with_entry(table, name, [&](UpdateModuleData& entry) {
        // For the version this is a KX_string assignment, which may need memory; the guard around
        // `use` turns that into 557.
        entry.*field = value;
        return UPDATE_OK;
    });
}

}  // namespace

int UpdateHelperModulePolicyGet(UpdateModuleTable* table, const char* name, int* policy) {
    return get_field(table, name, policy, &UpdateModuleData::policy);
}
int UpdateHelperModulePolicySet(UpdateModuleTable* table, const char* name, int policy) {
    return set_field(table, name, policy, &UpdateModuleData::policy);
}
int UpdateHelperModuleTypeGet(UpdateModuleTable* table, const char* name, int* type) {
    return get_field(table, name, type, &UpdateModuleData::type);
}
int UpdateHelperModuleTypeSet(UpdateModuleTable* table, const char* name, int type) {
    return set_field(table, name, type, &UpdateModuleData::type);
}
int UpdateHelperModuleVersionGet(UpdateModuleTable* table, const char* name, KX_string* version) {
    return get_field(table, name, version, &UpdateModuleData::version);
}
int UpdateHelperModuleVersionSet(UpdateModuleTable* table, const char* name,
                                 const KX_string& version) {
    return set_field(table, name, version, &UpdateModuleData::version);
}
int UpdateHelperModuleDataGet(UpdateModuleTable* table, const char* name, void** data) {
    return get_field(table, name, data, &UpdateModuleData::definitionData);
}
int UpdateHelperModuleDataSet(UpdateModuleTable* table, const char* name, void* data) {
    // Only the pointer is stored: an earlier pointer is replaced without being released.
    return set_field(table, name, data, &UpdateModuleData::definitionData);
}

int UpdateHelperModuleReleaseHashStrings(UpdateModuleTable* table) {
    if (table == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Policy, type and definition data are kept; only the version text is replaced by an empty
    // string.
    for (auto& [name, entry] : table->modules) entry.version = KX_string();
    return UPDATE_OK;
}

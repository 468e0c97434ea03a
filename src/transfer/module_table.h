// The session's table of per-module data, keyed by module name.
//
// Module names are compared in upper case everywhere, so the table keys every entry by the upper
// case of the name it is given and every look-up upper-cases its name first. The cache manager
// creates the entries and sets versions and policies while the info files of a check are read;
// dirty marking and installation read them and add the module type and the definition-update data.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/kx_string.h"

// Policies of a module.
inline constexpr int UPDATE_MODULE_POLICY_NO_VERSION = 0;  // the info file names no version
inline constexpr int UPDATE_MODULE_POLICY_UPDATE = 1;      // update the module normally
inline constexpr int UPDATE_MODULE_POLICY_SKIP = 2;        // the cache holds a newer version

struct UpdateModuleData {
    int policy = UPDATE_MODULE_POLICY_NO_VERSION;
    int type = 0;
    KX_string version;               // the info file's version text; empty until decided
    void* definitionData = nullptr;  // definition-update data of a VDF module (not owned)
};

struct UpdateModuleTable {
    std::map<std::string, UpdateModuleData, std::less<>> modules;  // key: upper-case name
};

// The upper case of a module name (ASCII letters only, whatever the locale).
std::string UpdateModuleNameKey(std::string_view name);

// The entry of the module, or null when the table or the entry does not exist.
UpdateModuleData* UpdateModuleTableFind(UpdateModuleTable* table, std::string_view name);
// The entry of the module, added with an empty version and policy 0 when missing. Null for a null
// table or when memory runs out.
UpdateModuleData* UpdateModuleTableAdd(UpdateModuleTable* table, std::string_view name);
// Removes every entry.
void UpdateModuleTableClear(UpdateModuleTable* table);

// One field of the entry of module `name`: 0; 556 when the table, the name or the out pointer is
// null or the module has no entry; 557 when memory runs out (version only).
int UpdateHelperModulePolicyGet(UpdateModuleTable* table, const char* name, int* policy);
int UpdateHelperModulePolicySet(UpdateModuleTable* table, const char* name, int policy);
int UpdateHelperModuleTypeGet(UpdateModuleTable* table, const char* name, int* type);
int UpdateHelperModuleTypeSet(UpdateModuleTable* table, const char* name, int type);
int UpdateHelperModuleVersionGet(UpdateModuleTable* table, const char* name, KX_string* version);
int UpdateHelperModuleVersionSet(UpdateModuleTable* table, const char* name,
                                 const KX_string& version);
int UpdateHelperModuleDataGet(UpdateModuleTable* table, const char* name, void** data);
int UpdateHelperModuleDataSet(UpdateModuleTable* table, const char* name, void* data);
// Empties the version texts of all entries. 0; 556 for a null table.
int UpdateHelperModuleReleaseHashStrings(UpdateModuleTable* table);

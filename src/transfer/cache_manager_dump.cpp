// Recording the modules of one info file: cutting the descriptions, deciding each module against
// its cached description, and writing the accepted ones into the temporary directory.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "common/file_version.h"
#include "common/update_codes.h"
#include "common/xml_util.h"
#include "signature/signature_check.h"
#include "transfer/cache_manager.h"
#include "transfer/cache_tmp_dir.h"
#include "transfer/module_description.h"
#include "transfer/whole_file.h"

namespace {

// The verifier's mode for update files: the older trailer is accepted as a fallback.
constexpr int kUpdateFileKind = 2;

struct Dump {
    cache_manager* manager;
    UpdateModuleTable* table;
    bool* forceUpdate;
    const char* infoPath;
    const std::vector<std::string>* moduleNames;
};

int malformed(const Dump& dump) {
    dump.manager->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_WHOLE_FILE_SIZE, 180, {dump.infoPath});
    return UPDATE_ERR_WHOLE_FILE_SIZE;
}

bool is_named(const Dump& dump, const std::string& key) {
    if (dump.moduleNames->empty()) return true;
    for (const std::string& name : *dump.moduleNames) {
        if (UpdateModuleNameKey(name) == key) return true;
    }
    return false;
}

// The only element at the top of a parsed description, or null when there is none or more than
// one (a description cut from a self-closed MODULE would otherwise swallow the next module).
pugi::xml_node single_element(const pugi::xml_document& document) {
    pugi::xml_node element;
    for (pugi::xml_node child : document.children()) {
        if (child.type() != pugi::node_element) continue;
        if (element) return {};
        element = child;
    }
    return element;
}

// The version of a module description element; false when it has none or it is no number.
bool description_version(pugi::xml_node module, uint64_t* version) {
    const char* text = GetChildElementAttributeValueByName(module, "VERSION", "value");
    return text != nullptr && UpdateHelperConvertVersionStrToInt(text, version) == UPDATE_OK;
}

// The signature of a cached description: verified, or made with the second key (with the same
// warning that downloaded files get).
bool signature_accepted(const cache_manager& manager, const std::string& path) {
    uint32_t code = 0;
    if (KXSIGN_IsNotModifiedMorvaneFileA(path.c_str(), &code, kUpdateFileKind, nullptr)) {
        return true;
    }
    if (code != KXSIGN_SECOND_KEY) return false;
    manager.log.log(UPDATE_LOG_WARNING, UPDATE_OK, 110, {path.c_str()});
    return true;
}

// The version of the module's description in the cache; false when there is no usable one.
bool cached_version(const cache_manager& manager, const std::string& file_name, uint64_t* version) {
    const std::string path = manager.cacheDir.str() + "/" + file_name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (manager.signatureInfoCheck && !signature_accepted(manager, path)) return false;
    std::string content;
    if (UpdateReadWholeFile(path, &content) != 0) return false;
    const auto document = ScewTreeGet(content.data(), content.size());
    return document && description_version(single_element(*document), version);
}

int write_description(cache_manager* manager, const std::string& file_name,
                      std::string_view description) {
    const int made = CacheTmpDirMake(manager);
    if (made != 0) return made;
    return UpdateHelperDumpBufferIntoFile(manager->tmpCacheDir, KX_string::from(file_name),
                                          description, manager->log);
}

// Decides one module of the info file against its cached description.
int decide(const Dump& dump, UpdateModuleData& entry, std::string_view name, pugi::xml_node module,
           std::string_view description) {
    // An earlier info file of this check named the module: its decision stands.
    if (!entry.version.empty()) return UPDATE_OK;
    const char* version_text = GetChildElementAttributeValueByName(module, "VERSION", "value");
    if (version_text == nullptr) {
        entry.policy =
            *dump.forceUpdate ? UPDATE_MODULE_POLICY_UPDATE : UPDATE_MODULE_POLICY_NO_VERSION;
        return UPDATE_OK;
    }
    uint64_t offered = 0;
    if (UpdateHelperConvertVersionStrToInt(version_text, &offered) != UPDATE_OK) {
        dump.manager->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_COPY_FILE, 101);
        return UPDATE_ERR_COPY_FILE;
    }
    entry.version = KX_string::from(version_text);

    const std::string file_name = ModuleDescriptionFileName(name);
    if (!ModuleDescriptionNameIsPlain(name)) {
        dump.manager->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_WHOLE_FILE_SIZE, 5,
                              {file_name.c_str(), dump.manager->cacheDir.c_str()});
        return UPDATE_ERR_WHOLE_FILE_SIZE;
    }
    uint64_t cached = 0;
    const bool has_cached = cached_version(*dump.manager, file_name, &cached);
    if (!has_cached && !*dump.forceUpdate) {
        *dump.forceUpdate = true;
        dump.manager->log.log(UPDATE_LOG_WARNING, UPDATE_ERR_CACHE_MISMATCH, 186);
        return UPDATE_ERR_CACHE_MISMATCH;
    }
    if (*dump.forceUpdate || cached <= offered) {
        const int written = write_description(dump.manager, file_name, description);
        if (written != UPDATE_OK) return written;
    }
    entry.policy = !*dump.forceUpdate && offered < cached ? UPDATE_MODULE_POLICY_SKIP
                                                          : UPDATE_MODULE_POLICY_UPDATE;
    return UPDATE_OK;
}

// One module description: parsed, entered into the table and decided when it is asked for.
int record_module(const Dump& dump, std::string_view description) {
    const auto document = ScewTreeGet(description.data(), description.size());
    const pugi::xml_node module = document ? single_element(*document) : pugi::xml_node();
    const char* name = GetAttributeValueByName(module, "NAME");
    if (name == nullptr) return malformed(dump);
    UpdateModuleData* entry = UpdateModuleTableAdd(dump.table, name);
    if (entry == nullptr) return dump.manager->log.NoMemory();
    if (!is_named(dump, UpdateModuleNameKey(name))) return UPDATE_OK;
    return decide(dump, *entry, name, module, description);
}

int record_modules(const Dump& dump, std::string_view text) {
    size_t position = 0;
    for (;;) {
        std::string_view description;
        switch (CutModuleDescription(text, position, dump.manager->signatureInfoCheck, &description,
                                     &position)) {
            case ModuleDescriptionCut::none:
                return UPDATE_OK;
            case ModuleDescriptionCut::malformed:
                return malformed(dump);
            case ModuleDescriptionCut::found:
                break;
        }
        const int recorded = record_module(dump, description);
        if (recorded != UPDATE_OK) return recorded;
    }
}

}  // namespace

int cache_manager_dump(cache_manager* manager, UpdateModuleTable* table, bool* force_update,
                       const char* info_path, const std::vector<std::string>* module_names) {
    if (manager == nullptr || table == nullptr || force_update == nullptr || info_path == nullptr ||
        module_names == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    const Dump dump{manager, table, force_update, info_path, module_names};
    KX_string content;
    const int read = UpdateHelperGetFileContent(info_path, manager->log, &content);
    if (read != UPDATE_OK) return read;
    if (content.empty()) return malformed(dump);
    const int recorded = KX_guard_no_memory([&] { return manager->log.NoMemory(); },
                                            [&] { return record_modules(dump, content.view()); });
    if (recorded != UPDATE_OK) cache_manager_cleanup(manager);
    return recorded;
}

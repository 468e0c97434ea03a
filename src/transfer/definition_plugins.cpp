/*
 * Drives the definitions-update plug-in and the engine core through their single entry points,
 * each called with a command number and a request record. DorAduateCreate loads the plug-in and
 * keeps its library and context in a DorAduatePlugin owned by the caller's handle. The list,
 * release and info calls reuse that context. DorAduateDestroy comes last because it sends the
 * destroy command before the library is unloaded. DorAduateMerge loads the engine core for one
 * open and close pair only.
 */
#include "transfer/definition_plugins.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/kx_no_memory.h"

namespace {

constexpr char kPluginFile[] = "defupd.so";
constexpr char kPluginEntry[] = "defupd_proc";
constexpr char kEngineFile[] = "zucore.so";
constexpr char kEngineEntry[] = "kxe_proc";
constexpr char kEngineSettingsFile[] = "zuset.dat";

bool is_empty(const char* text) { return text == nullptr || *text == '\0'; }

// Every plug-in command goes through the entry resolved at load time, with 0 and a null pointer as
// the last two arguments.
int call_plugin(const DorAduatePlugin& plugin, uint32_t command, void* request) {
    const auto entry = reinterpret_cast<DorAduateDefupdProc>(plugin.library.entry);
    return entry(command, request, 0, nullptr);
}

// Loads the plug-in into the empty state and creates its context.
int create_context(DorAduatePlugin* plugin, uint8_t* information, DorAduateFileNode* files,
                   VdfAttributeNode* attributes, const char* library_dir,
                   const char* target_dir, const DorAduateLibraryCheck& check) {
    // DorAduateCreate has already refused an empty library_dir, so back() is defined here. For
    // example, "/opt/x" becomes "/opt/x/" and "/opt/x/" stays as it is.
    std::string directory = library_dir;
    if (directory.back() != '/') directory += '/';
    plugin->directory = KX_string::from(directory);
    const int loaded =
        DorAduateLibraryLoad(plugin->directory, kPluginFile, kPluginEntry, check, &plugin->library);
    if (loaded != 0) return loaded;

    // The copy keeps the target text alive for the whole create call, which receives only its
    // pointer.
    const std::string target = target_dir;
    DorAduateCreateRequest request{};
    request.word0 = DOR_ADUATE_REQUEST_WORD;
    request.word1 = DOR_ADUATE_REQUEST_WORD;
    request.targetDirectory = target.c_str();
    request.attributes = attributes;
    request.files = files;
    const int created = call_plugin(*plugin, DOR_ADUATE_CMD_CREATE, &request);
    if (created != 0) return created;
    // The context is stored only after a successful create, so after a failed create it stays null
    // and DorAduateDestroy skips the destroy command.
    plugin->context = request.context;
    if (information != nullptr) {
        std::memcpy(information, request.information, sizeof request.information);
    }
    return 0;
}

}  // namespace

int DorAduateCreate(DorAduateHandle* handle, uint8_t* information, DorAduateFileNode* files,
                    VdfAttributeNode* attributes, const char* library_dir, const char* target_dir,
                    const DorAduateLibraryCheck& check) {
    if (handle == nullptr || files == nullptr || !check || is_empty(library_dir) ||
        is_empty(target_dir)) {
        return EINVAL;
    }
    if (*handle) return DOR_ADUATE_ERR_ALREADY_CREATED;
    const int result = KX_guard_no_memory(ENOMEM, [&] {
        *handle = std::make_unique<DorAduatePlugin>();
        return create_context(handle->get(), information, files, attributes, library_dir,
                              target_dir, check);
    });
    // A failure after the plug-in object was made, such as a refused load, is undone by
    // DorAduateDestroy, which unloads any loaded library and empties the handle. Its own result is
    // dropped so that the caller sees the first failure.
    if (result != 0 && *handle) DorAduateDestroy(handle);
    return result;
}

int DorAduateDestroy(DorAduateHandle* handle) {
    if (handle == nullptr || !*handle) return EINVAL;
    DorAduatePlugin& plugin = **handle;
    int result = 0;
    if (plugin.context != nullptr) {
        // The destroy command receives the address of a local copy of the context, not the context
        // itself.
        void* context = plugin.context;
        result = call_plugin(plugin, DOR_ADUATE_CMD_DESTROY, &context);
    }
    // Resetting destroys the DorAduatePlugin, whose library handle calls dlclose only after the
    // destroy command has returned.
    handle->reset();
    return result;
}

int DorAduateListGet(DorAduatePlugin* plugin, uint32_t flags, DorAduateUpdateListRequest* request) {
    if (plugin == nullptr || request == nullptr || plugin->library.entry == nullptr) return EINVAL;
    request->context = plugin->context;
    request->flags = flags;
    // files is cleared before the call, so it stays null unless the plug-in writes a list.
    request->files = nullptr;
    return call_plugin(*plugin, DOR_ADUATE_CMD_LIST_GET, request);
}

int DorAduateListRelease(DorAduatePlugin* plugin, DorAduateUpdateListRequest* request) {
    if (plugin == nullptr || request == nullptr || plugin->library.entry == nullptr) return EINVAL;
    return call_plugin(*plugin, DOR_ADUATE_CMD_LIST_RELEASE, request);
}

bool DorAduateListContains(const DorAduateUpdateListRequest& request, const char* name) {
    if (name == nullptr) return false;
    // Nodes with a null name are skipped, and the comparison is exact and case-sensitive.
    for (const DorAduateFileNameNode* node = request.files; node != nullptr; node = node->next) {
        if (node->name != nullptr && std::strcmp(node->name, name) == 0) return true;
    }
    return false;
}

int DorAduateInfoGet(DorAduatePlugin* plugin, const char* text, DorAduateInfoRequest* request) {
    if (plugin == nullptr || request == nullptr || is_empty(text) ||
        plugin->library.entry == nullptr) {
        return EINVAL;
    }
    request->context = plugin->context;
    request->text = text;
    return call_plugin(*plugin, DOR_ADUATE_CMD_INFO_GET, request);
}

int DorAduateMerge(const char* engine_dir, const char* definitions_dir,
                   const DorAduateLibraryCheck& check) {
    if (is_empty(engine_dir) || is_empty(definitions_dir) || !check) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        DorAduateLibrary engine;
        const int loaded =
            DorAduateLibraryLoad(KX_string::from(engine_dir), kEngineFile, kEngineEntry, check,
                                 &engine);
        if (loaded != 0) return loaded;
        // engine is local, so the core is unloaded when the lambda returns, after both commands.
        const auto entry = reinterpret_cast<DorAduateKxeProc>(engine.entry);

        const std::string engine_copy = engine_dir;
        const std::string definitions_copy = definitions_dir;
        DorAduateEngineRequest request{};
        request.word0 = DOR_ADUATE_REQUEST_WORD;
        request.word1 = DOR_ADUATE_REQUEST_WORD;
        request.engineDirectory = engine_copy.c_str();
        request.settingsFile = kEngineSettingsFile;
        request.flags = DOR_ADUATE_KXE_FLAG_MERGE;
        request.definitionsDirectory = definitions_copy.c_str();
        void* core = nullptr;
        const int merged = entry(DOR_ADUATE_KXE_CMD_OPEN, &request, 0, &core);
        // The handle is released even after a failed merge, and the merge's failure is what
        // the caller learns.
        const int closed = core != nullptr ? entry(DOR_ADUATE_KXE_CMD_CLOSE, nullptr, 0, &core) : 0;
        // For example, open returning 0 and close returning 5 gives 5, while open returning 7
        // gives 7 whatever close returns. When open leaves core null, close is not sent and closed
        // stays 0.
        return merged != 0 ? merged : closed;
    });
}

// Every value not listed here, 0 included, maps to 302.
int DorAduateErrorToMsgId(int error) {
    switch (error) {
        case DOR_ADUATE_ERR_NOT_FOUND: return 300;
        case DOR_ADUATE_ERR_NOT_READABLE: return 301;
        case DOR_ADUATE_ERR_SIGNATURE: return 303;
        case EFBIG: return 304;
        case ENFILE: return 305;
        case ESRCH: return 307;
        default: return 302;
    }
}

/*
 * Asks the definitions-update plug-in which definition files of module "VDF" need an update. The
 * FILE elements and the DEFUPDINIT attributes are turned into lists, and the plug-in is created
 * from them with the library check. Its update list is copied into engine strings, and the list
 * and plug-in are released. When the route is taken, the session flag that triggers the definition
 * merge is set.
 */
#include "engine/update_definition_route.h"

#include <string>

#include "common/update_codes.h"
#include "engine/update_definition_merge.h"
#include "engine/update_session.h"
#include "transfer/definition_files.h"
#include "transfer/definition_plugins.h"

namespace {

// The plug-in reads the update list as one flag word; the engine always asks with 1.
constexpr uint32_t kUpdateListFlags = 1;

// The lists handed to the plug-in, freed when the route has its answer.
struct DefinitionLists {
    // The lists are freed by the destructor on every return path, early returns from the guarded
    // lambda included. Copying is deleted, so no list is destroyed twice.
    DorAduateFileNode* files = nullptr;
    VdfAttributeNode* init = nullptr;
    DefinitionLists() = default;
    DefinitionLists(const DefinitionLists&) = delete;
    DefinitionLists& operator=(const DefinitionLists&) = delete;
    ~DefinitionLists() {
        DorAduateListDestroy(&files);
        VdfAttributeListDestroy(&init);
    }
};

void log_number(UpdateSession* session, int level, int message, int number) {
    const std::string text = std::to_string(number);
    session->log.log(level, UPDATE_OK, message, {text.c_str()});
}

// Creates the plug-in and fetches its update list into *names. False (logged) on failure.
bool ask_plugin(UpdateSession* session, const DefinitionLists& lists,
                std::vector<std::string>* names) {
    DorAduateHandle plugin;
    const std::string library_dir = session->settings.text(&UpdateData::installDir).str();
    const std::string target_dir = session->settings.module_install_dir("VDF").str();
    // A failed creation is logged as message 174 with the number at debug level, plus the
    // plug-in's own message at info level.
    const int created = DorAduateCreate(&plugin, nullptr, lists.files, lists.init,
                                        library_dir.c_str(), target_dir.c_str(),
                                        UpdateHelperDefinitionLibraryCheck(session->log));
    if (created != 0) {
        log_number(session, UPDATE_LOG_DEBUG, 174, created);
        session->log.log(UPDATE_LOG_INFO, UPDATE_OK, DorAduateErrorToMsgId(created));
        return false;
    }
    DorAduateUpdateListRequest list{};
    const int listed = DorAduateListGet(plugin.get(), kUpdateListFlags, &list);
    if (listed != 0) {
        // The plug-in is destroyed on a failed list too; a failed list is logged as message 175.
        DorAduateDestroy(&plugin);
        log_number(session, UPDATE_LOG_INFO, 175, listed);
        return false;
    }
    for (const DorAduateFileNameNode* node = list.files; node != nullptr; node = node->next) {
        // Nodes without a name are skipped.
        if (node->name != nullptr) names->emplace_back(node->name);
    }
    // The names are the engine's own copies now: the plug-in may free its list and go.
    DorAduateListRelease(plugin.get(), &list);
    DorAduateDestroy(&plugin);
    return true;
}

}  // namespace

bool UpdateDefinitionRouteFiles(UpdateSession* session, pugi::xml_node module,
                                std::vector<std::string>* files) {
    if (session == nullptr || !module || files == nullptr) return false;
    return KX_guard_no_memory(false, [&] {
        // *files is cleared first, so a false result always leaves it empty.
        files->clear();
        DefinitionLists lists;
        for (pugi::xml_node file : module.children("FILE")) {
            if (DorAduateListAdd(&lists.files, file) != UPDATE_OK) return false;
        }
        // No FILE element gives message 306 and falls back to the regular rule.
        if (lists.files == nullptr) {
            session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 306);
            return false;
        }
        // With forceUpdate the plug-in is not asked: the merge flag is set, but false sends every
        // file to the regular rule.
        if (session->data().forceUpdate) {
            session->flags |= UPDATE_SESSION_MERGE_DEFINITIONS;
            return false;
        }
        VdfAttributeListGet(module.child("DEFUPDINIT"), &lists.init);
        std::vector<std::string> names;
        if (!ask_plugin(session, lists, &names)) return false;
        *files = std::move(names);
        session->flags |= UPDATE_SESSION_MERGE_DEFINITIONS;
        return true;
    });
}

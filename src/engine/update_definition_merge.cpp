/*
 * Builds the signature check that definition libraries must pass before they are loaded, and runs
 * the definition-file merge between the install directories of modules "VDF" and "KXE2". The merge
 * takes the check as its loader guard, and every result of the merge is logged.
 */
#include "engine/update_definition_merge.h"

#include <string>

#include "common/update_codes.h"
#include "engine/update_session.h"
#include "engine/update_signature.h"
#include "transfer/definition_plugins.h"

namespace {

// The directory of module `key` with a trailing separator.
std::string module_directory(UpdateSession* session, const char* key) {
    std::string directory = session->settings.module_install_dir(key).str();
    // A directory gets a trailing '/' when it lacks one: "/opt/x" becomes "/opt/x/", and an empty
    // one becomes "/".
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory;
}

}  // namespace

DorAduateLibraryCheck UpdateHelperDefinitionLibraryCheck(const UpdateLogSink& log) {
    return [log](const char* path) {
        // The state starts as failed, so a file is refused unless the check sets an accepting
        // state.
        int state = UPDATE_SIGNATURE_FAILED;
        UpdcomKxsignIsNotModifiedMorvaneFile(path, &state);
        if (state == UPDATE_SIGNATURE_SECOND_KEY) log.log(UPDATE_LOG_WARNING, UPDATE_OK, 110, {path});
        return state == UPDATE_SIGNATURE_VERIFIED || state == UPDATE_SIGNATURE_SECOND_KEY;
    };
}

int UpdateHelperXvdfFilesMerge(UpdateSession* session) {
    if (session == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // The whole merge runs under UpdcomGuardNoMemory.
    return UpdcomGuardNoMemory([&] {
        const std::string definitions = module_directory(session, "VDF");
        const std::string engine = module_directory(session, "KXE2");
        session->log.log(UPDATE_LOG_INFO, UPDATE_OK, 172);
        const int merged = DorAduateMerge(engine.c_str(), definitions.c_str(),
                                          UpdateHelperDefinitionLibraryCheck(session->log));
        if (merged != 0) {
            const std::string code = std::to_string(merged);
            session->log.log(UPDATE_LOG_WARNING, UPDATE_OK, 173, {code.c_str()});
        }
        return merged;
    });
}

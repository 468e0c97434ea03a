// The selfupdate of the running program: handing the rest of the update to the new program.
#include "engine/update_selfupdate.h"

#include <string>

#include "engine/update_session.h"
#include "engine/update_spawn.h"

namespace {

// The new program completes this update: it must neither start another selfupdate nor fetch the
// master index anew, and it continues this run's log.
constexpr const char* kSelfupdateOptions = " --no-selfupdate --skip-master-file --log-append";

int append_to_command_line(UpdateSession* session, const std::string& text) {
    KX_string line = session->settings.text(&UpdateData::commandLine);
    KX_string extended = KX_string::from(line.str() + text);
    return session->settings.set_text(&UpdateData::commandLine, extended);
}

int start_selfupdate(UpdateSession* session, const char* module) {
    int result = append_to_command_line(session, kSelfupdateOptions);
    if (result != UPDATE_OK) return result;
    if (!session->backupFiles.empty() || !session->updatedFiles.empty()) {
        std::string path;
        result = UpdateHelperSaveSelfUpdateSettings(session, &path);
        if (result != UPDATE_OK) return result;
        result = append_to_command_line(session, " \"--selfupdate-settings-file=" + path + "\"");
        if (result != UPDATE_OK) return result;
    }
    const UpdateData& data = session->data();
    result = UpdateHelperSpawnSelfupdate(session, module, data.programName, data.commandLine);
    return result == UPDATE_OK ? UPDATE_SELFUPDATE_STARTED : result;
}

}  // namespace

int UpdateProcessSelfupdate(UpdateSession* session, const char* module) {
    if (session == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] { return start_selfupdate(session, module); });
}

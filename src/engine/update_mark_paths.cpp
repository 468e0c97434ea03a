// Where the marked files are, and the refusal of server-given paths that would lead elsewhere.
#include <string_view>

#include "common/path_util.h"
#include "common/text_util.h"
#include "engine/update_index_values.h"
#include "engine/update_macro.h"
#include "engine/update_mark.h"
#include "engine/update_mark_module.h"
#include "engine/update_session.h"

namespace {

// Null becomes an empty string so a refusal can be built from an absent value.
std::string setting(const char* text) { return text != nullptr ? text : ""; }

// productRoot joined with the pieces, as the temporary and the mirror directory hold them.
KX_string server_relative(UpdateSession* session, const KX_string& source, const char* name) {
    // With a null name the join is productRoot and SOURCE alone, which is how the module's SOURCE
    // itself is checked.
    KX_string relative;
    PathMergeSmart(&relative, session->settings.text(&UpdateData::productRoot), source,
                   KX_string::from(name != nullptr ? name : ""), KX_string(), KX_string());
    return relative;
}

class PathCheck {
public:
    PathCheck(UpdateSession* session, const UpdateMarkModule& module, UpdateMarkRefusal* refusal)
        : session_(session), module_(module), refusal_(refusal),
          install_mode_(session->data().installMode) {}

    // A NAME (or SOURCE) below the module's SOURCE on the server: it must stay inside the
    // temporary directory and, in mirror mode, inside the mirror.
    bool server_path(const char* name) {
        if (UpdcomServerPathStaysInside(server_relative(session_, module_.source, name))) {
            return true;
        }
        // The refusal names tempDir in install mode and installDir in mirror mode as the directory
        // the value left.
        return refuse(name, install_mode_ ? session_->data().tempDir : session_->data().installDir);
    }

    // An installed file's NAME: its last component names a file inside the target directory.
    bool installed_name(const char* name) {
        // Only the last '/' component is checked, since the installed copy is placed in its target
        // directory under that name alone.
        KX_string last = KX_string::from(name);
        UpdcomUtilsPathGetLast(&last, '/');
        return UpdcomPathStaysInside(last) || refuse(name, session_->data().installDir);
    }

    bool install_directory(const KX_string& directory, const char* value) {
        return UpdateInstallPathAllowed(session_, directory) ||
               refuse(value, session_->data().installDir);
    }

    // NAME is checked as a server path and, in install mode, as an installed name; a DESTINATION
    // is resolved without logging and must lie in the install directories; DELTA names are checked
    // only in mirror mode. An expansion error sets *error and returns false without filling the
    // refusal.
    bool file(pugi::xml_node file, int* error) {
        const char* name = UpdateIndexValue(file, "NAME");
        if (name != nullptr) {
            if (!server_path(name)) return false;
            if (install_mode_ && !installed_name(name)) return false;
        }
        if (const char* own = UpdateIndexValue(file, "DESTINATION"); own != nullptr) {
            KX_string directory;
            *error = UpdateMarkFileDirectory(session_, module_, file, false, &directory);
            if (*error != UPDATE_OK) return false;
            if (!install_directory(directory, own)) return false;
        }
        if (install_mode_) return true;
        for (pugi::xml_node delta : file.children("DELTA")) {
            const char* delta_name = UpdateIndexValue(delta, "NAME");
            if (delta_name != nullptr && !server_path(delta_name)) return false;
        }
        return true;
    }

private:
    bool refuse(const char* value, const char* root) {
        refusal_->value = setting(value);
        refusal_->root = setting(root);
        return false;
    }

    UpdateSession* session_;
    const UpdateMarkModule& module_;
    UpdateMarkRefusal* refusal_;
    bool install_mode_;
};

}  // namespace

int UpdateDestinationDirectory(UpdateSession* session, const char* module, const char* value,
                               KX_string* directory, bool* unresolved) {
    KX_string filter;
    // UpdcomUtilsExtractData splits the value into the directory and a filter; the filter is not
    // used.
    UpdcomUtilsExtractData(KX_string::from(value != nullptr ? value : ""), directory, &filter);
    bool missing = false;
    const int expanded = UpdateHelperExpandMacro(session, module, directory, &missing, nullptr);
    if (unresolved != nullptr) *unresolved = missing;
    // Separators are normalised even when expansion failed, and the expansion's code is returned
    // afterwards.
    UpdcomPathUtilsReplaceToSep(directory, '/');
    PathCheckRightSep(directory, '/', false);
    return expanded;
}

int UpdateMarkFileDirectory(UpdateSession* session, const UpdateMarkModule& module,
                            pugi::xml_node file, bool log, KX_string* directory) {
    *directory = module.directory;
    const char* own = UpdateIndexValue(file, "DESTINATION");
    if (own == nullptr) return UPDATE_OK;
    KX_string path;
    bool unresolved = false;
    const int expanded = UpdateDestinationDirectory(session, module.name, own, &path, &unresolved);
    // An undefined macro takes precedence over an expansion error: the FILE keeps the module's
    // directory and 0 is returned.
    if (unresolved) {
        if (log) session->log.log(UPDATE_LOG_ERROR, UPDATE_OK, 178, {own});
        return UPDATE_OK;
    }
    if (expanded != UPDATE_OK) return expanded;
    if (!session->data().installMode) {
        // path is copied first because it is both the output and the first piece of the join;
        // mirror mode appends productRoot after the destination.
        PathMergeSmart(&path, KX_string(path), session->settings.text(&UpdateData::productRoot),
                       KX_string(), KX_string(), KX_string());
    }
    *directory = path;
    return UPDATE_OK;
}

// Checks SOURCE, then in install mode the module directory, then each FILE in document order,
// stopping at the first refusal. *error is reset first, so a refusal leaves it 0 and only a FILE's
// DESTINATION expansion sets it.
bool UpdateMarkModulePathsAllowed(UpdateSession* session, const UpdateMarkModule& module,
                                  UpdateMarkRefusal* refusal, int* error) {
    *error = UPDATE_OK;
    PathCheck check(session, module, refusal);
    const UpdateData& data = session->data();
    if (!module.source.empty() && !check.server_path(nullptr)) {
        // server_path(nullptr) stored an empty value, so the refusal is given the SOURCE text
        // instead.
        refusal->value = module.source.str();
        return false;
    }
    if (data.installMode &&
        !check.install_directory(module.directory, UpdateIndexValue(module.element,
                                                                    "DESTINATION"))) {
        return false;
    }
    for (pugi::xml_node file : module.element.children("FILE")) {
        if (!check.file(file, error)) return false;
    }
    return true;
}

void UpdateMarkLogRefusal(const UpdateSession* session, int code,
                          const UpdateMarkRefusal& refusal) {
    // Message 5 takes the refused value and the directory it would have left.
    session->log.log(UPDATE_LOG_ERROR, code, 5, {refusal.value.c_str(), refusal.root.c_str()});
}

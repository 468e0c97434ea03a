/*
 * Expands the fixed path macros of a destination value, then hands any remaining %NAME% to the
 * user-variable map. The module's install path, looked up by its upper-cased name, overrides both
 * installDir and pretestInstallDir for that module.
 */
#include "engine/update_macro.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "common/path_util.h"
#include "common/string_map.h"
#include "engine/update_session.h"

namespace {

std::string replace_all(std::string text, const std::string& macro, const std::string& value) {
    // The search resumes after the inserted value, so a replacement that itself contains the macro
    // is not expanded again and cannot loop.
    for (size_t at = text.find(macro); at != std::string::npos;
         at = text.find(macro, at + value.size())) {
        text.replace(at, macro.size(), value);
    }
    return text;
}

// The module's own install path, when the settings name one.
bool module_install_path(UpdateSession* session, const char* module, std::string* path) {
    if (module == nullptr) return false;
    std::string key(module);
    // Module install paths are keyed in upper case, so module "vdf" looks up "VDF".
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    UpdcomStringMapElement* element = nullptr;
    if (UpdcomStringMapFindKey(&session->settings.module_install_paths(), KX_string::from(key),
                               &element) != 0) {
        return false;
    }
    *path = element->value.str();
    return true;
}

std::string setting(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

int UpdateHelperExpandMacro(UpdateSession* session, const char* module, KX_string* text,
                            bool* unresolved, KX_string* missing) {
    if (session == nullptr || text == nullptr) return 556;
    std::string value = text->str();
    if (value.find('%') == std::string::npos) return 0;
    std::string own_path;
    const bool has_own_path = module_install_path(session, module, &own_path);
    const UpdateData& data = session->data();

    // A module with install path "/opt/m" gets "/opt/m/kxupdate_pretest" and "/opt/m". An unset
    // directory setting expands to the empty string.
    const std::pair<const char*, std::string> macros[] = {
        {"%PRETEST_INSTALL_DIR%",
         has_own_path ? own_path + "/kxupdate_pretest" : setting(data.pretestInstallDir)},
        {"%INSTALL_DIR%", has_own_path ? own_path : setting(data.installDir)},
        {"%TEMP_DIR%", setting(data.tempDir)},
    };
    for (const auto& [macro, replacement] : macros) {
        if (value.find(macro) == std::string::npos) continue;
        value = replace_all(value, macro, replacement);
        // Stops early once no '%' is left; for example, "%INSTALL_DIR%/x" is finished after the
        // first replacement.
        if (value.find('%') == std::string::npos) break;
    }
    *text = KX_string::from(value);
    // Only text still holding '%' reaches the variable map. By then *text already holds the
    // fixed-macro expansion, and a nonzero result is returned as is and sets *unresolved.
    if (value.find('%') == std::string::npos) return 0;
    const int replaced = UpdcomStringMapReplaceVariable(&session->settings.variables(), text, missing);
    if (replaced != 0 && unresolved != nullptr) *unresolved = true;
    return replaced;
}

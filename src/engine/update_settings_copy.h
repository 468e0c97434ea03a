// The session's own copy of the caller's settings record.
//
// A session keeps a deep copy of UpdateData (texts and pair blocks included), so that changes the
// caller makes afterwards do not reach it; the managers read the copy as an ordinary UpdateData.
#pragma once

#include "common/string_map.h"
#include "common/update_records.h"

// Every text field of a settings record, in declaration order.
inline constexpr char* UpdateData::*kUpdateDataTextFields[] = {
    &UpdateData::userAgent,       &UpdateData::shareUsername,       &UpdateData::sharePassword,
    &UpdateData::proxyHost,       &UpdateData::proxyUsername,       &UpdateData::proxyPassword,
    &UpdateData::installDir,      &UpdateData::pretestInstallDir,   &UpdateData::backupDir,
    &UpdateData::tempDir,         &UpdateData::cacheDir,            &UpdateData::masterFile,
    &UpdateData::localMasterFile, &UpdateData::peakHandlingServers, &UpdateData::internetServers,
    &UpdateData::productFile,     &UpdateData::productInfoFile,     &UpdateData::localProductInfoFile,
    &UpdateData::productRoot,     &UpdateData::intranetServers,     &UpdateData::programName,
    &UpdateData::commandLine,     &UpdateData::updateModulesList,   &UpdateData::selfupdateSettingsFile,
};

class UpdateSettingsCopy {
public:
    UpdateSettingsCopy();
    ~UpdateSettingsCopy();
    UpdateSettingsCopy(const UpdateSettingsCopy&) = delete;
    UpdateSettingsCopy& operator=(const UpdateSettingsCopy&) = delete;

    // Copies every field of `from` (texts and pair blocks deeply) and fills the two maps from the
    // pair blocks in block order. 0; 557 without memory; a failing map insertion's code.
    int assign(const UpdateData& from);

    // Replaces one text field of the copy (an empty text leaves it null). 0; 557 without memory.
    int set_text(char* UpdateData::*field, const KX_string& text);
    // A text field as KX_string (empty when null).
    KX_string text(char* UpdateData::*field) const;

    UpdateData& data() { return data_; }
    const UpdateData& data() const { return data_; }
    UpdcomStringMap& variables() { return variables_; }
    UpdcomStringMap& module_install_paths() { return module_install_paths_; }
    // Where module `key` (its NAME in upper case) is installed: the install path the settings
    // give it, else `installDir`.
    KX_string module_install_dir(const char* key);

private:
    UpdateData data_{};
    UpdcomStringMap variables_;
    UpdcomStringMap module_install_paths_;
};

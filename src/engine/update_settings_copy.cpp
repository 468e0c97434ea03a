/*
 * Makes the session's deep copy of the caller's settings. assign first releases what the copy
 * held, takes every scalar field by value, then duplicates each text field and both name/value
 * pair blocks, and loads the same pairs into two string maps for lookup. The copy is marked as
 * owning its strings, which UpdateDataUninit sees in the destructor and in the next assign. text
 * and set_text reach single text fields through member pointers such as those in
 * kUpdateDataTextFields, and module_install_dir looks a module up in the install-paths map and
 * falls back to installDir.
 */
#include "engine/update_settings_copy.h"

#include "common/text_util.h"
#include "engine/update.h"

namespace {

// A copy of a public pair block, ended by a null name.
int copy_pairs(UpdateNameValuePair** out, const UpdateNameValuePair* pairs) {
    *out = nullptr;
    // A null block gives a null copy and 0.
    if (pairs == nullptr) return UPDATE_OK;
    size_t count = 0;
    while (pairs[count].name != nullptr) ++count;
    auto* block = static_cast<UpdateNameValuePair*>(
        UpdcomUtilsMalloc((count + 1) * sizeof(UpdateNameValuePair)));
    if (block == nullptr) return UPDATE_ERR_NO_MEMORY;
    // Every entry is nulled and the block is published in *out before any text is copied. A
    // failure part way therefore leaves a terminated block holding only owned or null texts.
    for (size_t i = 0; i <= count; ++i) block[i] = UpdateNameValuePair{nullptr, nullptr};
    *out = block;
    for (size_t i = 0; i < count; ++i) {
        if (UpdcomUtilsTcharCopy(&block[i].name, pairs[i].name) != UPDATE_OK) {
            return UPDATE_ERR_NO_MEMORY;
        }
        // A null value stays null in the copy. Only the name is required.
        if (pairs[i].value != nullptr &&
            UpdcomUtilsTcharCopy(&block[i].value, pairs[i].value) != UPDATE_OK) {
            return UPDATE_ERR_NO_MEMORY;
        }
    }
    return UPDATE_OK;
}

int fill_map(UpdcomStringMap& map, const UpdateNameValuePair* pairs) {
    // The loop stops at a null block or a null name. ADD_OR_UPDATE lets a later pair overwrite an
    // earlier one of the same name: pairs X=1 then X=2 leave X mapped to 2.
    for (; pairs != nullptr && pairs->name != nullptr; ++pairs) {
        const KX_string value = pairs->value != nullptr ? KX_string::from(pairs->value) : KX_string();
        const int added = UpdcomStringMapAddElement(&map, KX_string::from(pairs->name), value,
                                                    UPDCOM_STRMAP_ADD_OR_UPDATE, 0);
        if (added != UPDATE_OK) return added;
    }
    return UPDATE_OK;
}

}  // namespace

UpdateSettingsCopy::UpdateSettingsCopy() {
    UpdateDataInit(&data_);
    data_.flags = UPDATE_DATA_OWNS_STRINGS;
}

UpdateSettingsCopy::~UpdateSettingsCopy() { UpdateDataUninit(&data_); }

int UpdateSettingsCopy::assign(const UpdateData& from) {
    // The old texts, pair blocks and map entries are released before the struct copy overwrites
    // their pointers.
    UpdateDataUninit(&data_);
    UpdcomStringMapClear(&variables_);
    UpdcomStringMapClear(&module_install_paths_);
    // The struct copy takes the scalars but also the caller's pointers, which is why every pointer
    // is cleared before anything is duplicated.
    data_ = from;
    data_.flags = UPDATE_DATA_OWNS_STRINGS;
    // Every pointer is first cleared, so that a failure part way leaves only owned texts behind.
    data_.variables = nullptr;
    data_.moduleInstallPaths = nullptr;
    for (auto field : kUpdateDataTextFields) data_.*field = nullptr;

    for (auto field : kUpdateDataTextFields) {
        // A null caller text stays null. The first failed duplication stops assign with
        // UPDATE_ERR_NO_MEMORY.
        if (from.*field != nullptr && UpdcomUtilsTcharCopy(&(data_.*field), from.*field) != 0) {
            return UPDATE_ERR_NO_MEMORY;
        }
    }
    if (copy_pairs(&data_.variables, from.variables) != UPDATE_OK ||
        copy_pairs(&data_.moduleInstallPaths, from.moduleInstallPaths) != UPDATE_OK) {
        return UPDATE_ERR_NO_MEMORY;
    }
    const int variables = fill_map(variables_, from.variables);
    if (variables != UPDATE_OK) return variables;
    // Both maps are filled from the caller's blocks, not from the copies. A failing insertion's
    // own code is returned unchanged.
    return fill_map(module_install_paths_, from.moduleInstallPaths);
}

int UpdateSettingsCopy::set_text(char* UpdateData::*field, const KX_string& text) {
    // Any conversion failure is reported as UPDATE_ERR_NO_MEMORY.
    return UpdcomUtilsConvKXstringToTchar(&(data_.*field), text) == UPDATE_OK
               ? UPDATE_OK
               : UPDATE_ERR_NO_MEMORY;
}

KX_string UpdateSettingsCopy::text(char* UpdateData::*field) const {
    const char* value = data_.*field;
    return value != nullptr ? KX_string::from(value) : KX_string();
}

KX_string UpdateSettingsCopy::module_install_dir(const char* key) {
    UpdcomStringMapElement* element = nullptr;
    // A key found in the map returns its mapped value, even an empty one. installDir is used only
    // when the key is absent.
    if (UpdcomStringMapFindKey(&module_install_paths_, KX_string::from(key), &element) == 0) {
        return element->value;
    }
    return text(&UpdateData::installDir);
}

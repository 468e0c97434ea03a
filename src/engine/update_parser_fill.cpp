// UpdateParserFillUpdateData: the engine options of one or both sources applied to UpdateData.
#include <strings.h>

#include <new>

#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"
#include "common/path_util.h"
#include "common/string_map.h"
#include "common/text_util.h"
#include "engine/update_option_rows.h"
#include "engine/update_parser.h"

namespace {

// The separators of a text field turned into "/" and, for a directory, one trailing "/" removed.
int convert_separators(char** field, bool drop_trailing) {
    // A null field is read as an empty text, so the field is always replaced by a fresh tchar copy
    // of the converted value.
    KX_string value = KX_string::from(*field != nullptr ? *field : "");
    UpdcomPathUtilsReplaceToSep(&value, '/');
    // Only path rows, which are directories, drop one trailing separator; file rows keep it. For
    // example, "x/y/" becomes "x/y" for a path row.
    if (drop_trailing) PathCheckRightSep(&value, '/', false);
    return UpdcomUtilsTcharCopy(field, value.c_str());
}

// Compares the value with the row's choices in table order, ignoring case. For example, "IPv6"
// matches "ipv6" and stores UPDATE_PROTOCOL_IPV6 into the member the target points at.
int store_choice(const UpdateOptionTarget& target, const KX_string& value, UpdateData* data) {
    for (const UpdateOptionChoice& known : target.choices) {
        if (strcasecmp(value.c_str(), known.name) == 0) {
            data->*target.number = known.value;
            return UPDATE_OK;
        }
    }
    // When no choice matches, the field keeps its old value and the row's own error code is
    // returned.
    return target.unknownChoice;
}

// Applies the options one parser found to the record, row by row. The first error is kept; an
// unknown enumeration value does not stop the other options.
class OptionApplier {
  public:
    // Holds pointers only. The parser, the record and both maps belong to the caller and must
    // outlive apply().
    OptionApplier(CmdLineParser* parser, UpdateData* data, UpdcomStringMap* variables,
                  UpdcomStringMap* modules)
        : parser_(parser), data_(data), variables_(variables), modules_(modules) {}

    int apply() {
        for (const UpdateOptionRow& row : UpdateEngineOptionRows()) {
            if (row.target.store == UpdateOptionStore::none) continue;
            // The name under which this parser found the row (its current name or one of its older
            // names), or null when the row was not given.
            const char* found = OptionRowFoundName(parser_, row);
            // Only the first error is kept, so the remaining rows are still stored after, for
            // example, an unknown protocol value.
            if (found != nullptr) fail(UpdateOptionStoreValue(row.target, parser_, found, data_));
        }
        // Mirror mode without version checks brings every module to the server's state.
        if (given("mirror") && (given("no-version-check") || given("force-update"))) {
            // This runs after all rows, so it overrides what this parser's own version-check and
            // force-update rows stored. Only this parser's options are tested.
            data_->versionCheck = false;
            data_->forceUpdate = true;
        }
        // The pair lists are read only when no row failed, and the module paths only when the
        // variables went in cleanly.
        if (result_ == UPDATE_OK) {
            add_pairs("add-var-pair", variables_, true);
            if (result_ == UPDATE_OK) add_pairs("module-install-path", modules_, false);
        }
        return result_;
    }

  private:
    bool given(const char* name) const { return CmdLineParser_HasFoundOpt2(parser_, name); }

    void fail(int code) {
        if (result_ == UPDATE_OK) result_ = code;
    }

    // Adds every "name=value" of a list option to the map; the first failure stops.
    void add_pairs(const char* name, UpdcomStringMap* map, bool empty_list_afterwards) {
        KX_strarray* values = nullptr;
        if (!CmdLineParser_HasFoundOptArrayStr2(parser_, name, &values) || values == nullptr)
            return;
        for (int32_t i = 0; i < KX_dynarray_count_get(values) && result_ == UPDATE_OK; ++i) {
            KX_string pair = KX_strarray_item_get(values, static_cast<uint32_t>(i));
            // Surrounding double quotes are stripped before the split at "=". For example,
            // "\"A=1\"" gives key A and value 1.
            UpdcomPathUtilsRemoveCharsFromEnds(&pair, "\"", 2);
            KX_string key;
            KX_string value;
            int added = UpdcomStringGetLeft(&key, pair, "=");
            if (added == UPDATE_OK) added = UpdcomStringGetRight(&value, pair, "=");
            if (added == UPDATE_OK) {
                // With ADD_OR_UPDATE a repeated key replaces its value, so with both sources the
                // command line, applied second, wins.
                added = UpdcomStringMapAddElement(map, key, value, UPDCOM_STRMAP_ADD_OR_UPDATE, 0);
            }
            fail(added);
        }
        // Only the variable list is emptied in the parser, and only after all its pairs were added
        // without error.
        if (empty_list_afterwards && result_ == UPDATE_OK) KX_dynarray_clear(values);
    }

    CmdLineParser* parser_;
    UpdateData* data_;
    UpdcomStringMap* variables_;
    UpdcomStringMap* modules_;
    int result_ = UPDATE_OK;
};

void release_map(UpdcomStringMap* map) noexcept {
    // The handle's deleter; it releases the map through a local copy of the pointer.
    UpdcomStringMapUninit(&map);
}
using MapOwner = KX_unique_handle<UpdcomStringMap*, release_map>;

}  // namespace

int UpdateParserFillUpdateData(UpdateParser* handle, UpdateData* data, int sources) {
    // Checks run in the header's order: 593 first, then 556 for a null argument or when the engine
    // options are off.
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr || data == nullptr || handle->engineOptions == nullptr ||
        *handle->engineOptions == 0) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    // Running out of memory anywhere in the body returns 557.
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        UpdcomStringMap* made = nullptr;
        int result = UpdcomStringMapInit(&made);
        // The map is owned before its result is checked, so a partly built map is released on
        // every return.
        MapOwner variables(made);
        if (result != UPDATE_OK) {
            if (handle->print->error != nullptr) handle->print->error("Can not init p_variables");
            return result;
        }
        // Reset so that the second init starts from null.
        made = nullptr;
        result = UpdcomStringMapInit(&made);
        MapOwner modules(made);
        if (result != UPDATE_OK) {
            if (handle->print->error != nullptr) {
                handle->print->error("Can not init module install paths map");
            }
            return result;
        }

        // The configuration file is applied first. Both appliers share the two maps, and a
        // command-line value stored later overwrites the file's value.
        if ((sources & UPDATE_PARSER_SOURCE_CONFIG) != 0) {
            result = OptionApplier(&handle->configFileParser, data, variables.get(), modules.get())
                         .apply();
        }
        // Any error from the configuration file, including an unknown choice, skips the command
        // line entirely.
        if ((sources & UPDATE_PARSER_SOURCE_CMDLINE) != 0 && result == UPDATE_OK) {
            result =
                OptionApplier(&handle->cmdLineParser, data, variables.get(), modules.get()).apply();
        }
        if (result == UPDATE_OK) {
            result = UpdcomUtilsFillUpdateDataVariables(&data->variables, variables.get());
        }
        if (result == UPDATE_OK) {
            result = UpdcomUtilsFillUpdateDataVariables(&data->moduleInstallPaths, modules.get());
        }
        // Filled only after a command line was processed, whatever the sources and even after an
        // error. A copy error is reported only when nothing failed before it.
        if (!handle->programFullName.empty()) {
            const int copied =
                UpdcomUtilsTcharCopy(&data->programName, handle->programFullName.c_str());
            if (copied != UPDATE_OK && result == UPDATE_OK) result = copied;
            UpdcomUtilsConvKXstringToTchar(&data->commandLine, handle->arguments);
        }
        // Set on every path that reaches here, errors included, so the record owns whatever texts
        // were copied into it.
        data->flags |= UPDATE_DATA_OWNS_STRINGS;
        return result;
    });
}

int UpdateOptionStoreValue(const UpdateOptionTarget& target, const CmdLineParser* parser,
                           const char* name, UpdateData* data) {
    // `name` is the name under which the option was found, which can be an older name of the row.
    if (parser == nullptr || name == nullptr || data == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        KX_string value;
        switch (target.store) {
            case UpdateOptionStore::none:
                return UPDATE_OK;
            case UpdateOptionStore::on:
            case UpdateOptionStore::off:
                if (CmdLineParser_HasFoundOpt2(parser, name)) {
                    // An on row stores true and an off row stores false, and only when the switch
                    // was found. For example, given "no-deltaupdate" sets deltaUpdate to false;
                    // when it is absent, the field is unchanged.
                    data->*target.flag = target.store == UpdateOptionStore::on;
                }
                return UPDATE_OK;
            case UpdateOptionStore::number:
                // The found result is not used; this case returns 0 either way.
                CmdLineParser_HasFoundOptLong2(parser, name, &(data->*target.number));
                return UPDATE_OK;
            case UpdateOptionStore::choice:
                if (!CmdLineParser_HasFoundOptStr2(parser, name, &value)) return UPDATE_OK;
                return store_choice(target, value, data);
            case UpdateOptionStore::text:
            case UpdateOptionStore::path:
            case UpdateOptionStore::file: {
                if (!CmdLineParser_HasFoundOptStr2(parser, name, &value)) return UPDATE_OK;
                char** field = &(data->*target.text);
                // The text is copied first. Text rows stop here, while path and file rows are then
                // converted in place.
                const int copied = UpdcomUtilsTcharCopy(field, value.c_str());
                if (copied != UPDATE_OK || target.store == UpdateOptionStore::text) return copied;
                return convert_separators(field, target.store == UpdateOptionStore::path);
            }
        }
        // Reached only for a store value outside the listed ones.
        return UPDATE_OK;
    });
}

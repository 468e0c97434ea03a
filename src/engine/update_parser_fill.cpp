// UpdateParserFillUpdateData: the engine options of one or both sources applied to UpdateData.
#include <strings.h>

#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>

#include "base/kx_no_memory.h"
#include "common/path_util.h"
#include "common/string_map.h"
#include "common/text_util.h"
#include "engine/update_parser.h"

namespace {

struct NamedValue {
    const char* name;
    int value;
};

constexpr NamedValue kProtocols[] = {
    {"auto", UPDATE_PROTOCOL_AUTO}, {"ipv4", UPDATE_PROTOCOL_IPV4}, {"ipv6", UPDATE_PROTOCOL_IPV6}};
constexpr NamedValue kAuthTypes[] = {{"basic", UPDATE_AUTH_BASIC},
                                     {"digest", UPDATE_AUTH_DIGEST},
                                     {"ntlm", UPDATE_AUTH_NTLM},
                                     {"any", UPDATE_AUTH_ANY}};

// Applies the options one parser found to the record. The first error is kept in `result`; an
// unknown enumeration value does not stop the other options.
class OptionApplier {
  public:
    OptionApplier(CmdLineParser* parser, UpdateData* data, UpdcomStringMap* variables,
                  UpdcomStringMap* modules)
        : parser_(parser), data_(data), variables_(variables), modules_(modules) {}

    int apply() {
        if (given("mirror")) data_->installMode = false;
        path("install-dir", "install-path", &data_->installDir);
        path("backup-dir", nullptr, &data_->backupDir);
        path("temp-dir", nullptr, &data_->tempDir);
        path("cache-dir", nullptr, &data_->cacheDir);
        text("master-file", "masteridx", &data_->masterFile);
        if (text("local-master-file", nullptr, &data_->localMasterFile)) {
            convert_separators(&data_->localMasterFile, false);
        }
        flag({"skip-master-file", "ignoremasteridx"}, &data_->skipMasterFile, true);
        flag({"intranet"}, &data_->intranet, true);
        flag({"depend"}, &data_->depend, true);
        flag({"check-if-update-available"}, &data_->checkIfUpdateAvailable, true);
        text("peak-handling-srvs", nullptr, &data_->peakHandlingServers);
        number("ipv4-peak-server-limit", nullptr, &data_->ipv4PeakServerLimit);
        number("ipv6-peak-server-limit", nullptr, &data_->ipv6PeakServerLimit);
        enumeration("internet-protocol", kProtocols, UPDATE_ERR_INTERNET_PROTOCOL,
                    &data_->internetProtocol);
        flag({"force-update"}, &data_->forceUpdate, true);
        flag({"no-version-check"}, &data_->versionCheck, false);
        if (given("mirror") && (given("no-version-check") || given("force-update"))) {
            data_->versionCheck = false;
            data_->forceUpdate = true;
        }
        text("internet-srvs", "defaultsrv", &data_->internetServers);
        flag({"ignore-srvs-list", "productfileignoreserverlist"}, &data_->ignoreServersList, true);
        text("product-file", "productfile", &data_->productFile);
        if (!text("intranet-srvs", "url", &data_->intranetServers)) {
            text("priorityservers", nullptr, &data_->intranetServers);
        }
        text("product-info-file", "productinfofile", &data_->productInfoFile);
        text("local-product-info-file", nullptr, &data_->localProductInfoFile);
        text("product-root", "productroot", &data_->productRoot);
        text("user-agent", "useragent", &data_->userAgent);
        flag({"system-proxy", "usesystemproxysettings"}, &data_->useSystemProxy, true);
        text("proxy-host", "proxy-server", &data_->proxyHost);
        number("proxy-port", nullptr, &data_->proxyPort);
        text("proxy-username", nullptr, &data_->proxyUsername);
        text("proxy-password", "proxy-userpass", &data_->proxyPassword);
        text("username", "share-username", &data_->shareUsername);
        text("password", "share-userpass", &data_->sharePassword);
        enumeration("update-auth-type", kAuthTypes, UPDATE_ERR_AUTH_TYPE, &data_->authType);
        number("retries", nullptr, &data_->retries);
        number("retry-timeout", "timeout", &data_->retryTimeout);
        number("connect-timeout", nullptr, &data_->connectTimeout);
        number("receive-timeout", nullptr, &data_->receiveTimeout);
        flag({"no-dns-resolve"}, &data_->dnsResolve, false);
        flag({"no-deltaupdate"}, &data_->deltaUpdate, false);
        flag({"no-signature-check"}, &data_->signatureCheck, false);
        flag({"signature-info-check"}, &data_->signatureInfoCheck, true);
        flag({"no-selfupdate", "skip-selfupdate", "skipselfupdate"}, &data_->skipSelfupdate, true);
        text("update-modules-list", nullptr, &data_->updateModulesList);
        number("ext-program-timeout", nullptr, &data_->extProgramTimeout);
        if (result_ == UPDATE_OK) {
            add_pairs("add-var-pair", variables_, true);
            if (result_ == UPDATE_OK) add_pairs("module-install-path", modules_, false);
        }
        text("selfupdate-settings-file", nullptr, &data_->selfupdateSettingsFile);
        return result_;
    }

  private:
    bool given(const char* name) const { return CmdLineParser_HasFoundOpt2(parser_, name); }

    void fail(int code) {
        if (result_ == UPDATE_OK) result_ = code;
    }

    // The value of `name`, else (when it has none in this parser) of `compat`.
    bool value_of(const char* name, const char* compat, KX_string* value) const {
        return CmdLineParser_HasFoundOptStr2(parser_, name, value) ||
               (compat != nullptr && CmdLineParser_HasFoundOptStr2(parser_, compat, value));
    }

    bool text(const char* name, const char* compat, char** field) {
        KX_string value;
        if (!value_of(name, compat, &value)) return false;
        const int copied = UpdcomUtilsTcharCopy(field, value.c_str());
        if (copied != UPDATE_OK) fail(copied);
        return true;
    }

    void convert_separators(char** field, bool drop_trailing) {
        KX_string value = KX_string::from(*field != nullptr ? *field : "");
        UpdcomPathUtilsReplaceToSep(&value, '/');
        if (drop_trailing) PathCheckRightSep(&value, '/', false);
        const int copied = UpdcomUtilsTcharCopy(field, value.c_str());
        if (copied != UPDATE_OK) fail(copied);
    }

    // A directory: separators turned into "/", one trailing "/" removed.
    void path(const char* name, const char* compat, char** field) {
        if (text(name, compat, field)) convert_separators(field, true);
    }

    void number(const char* name, const char* compat, int32_t* field) {
        if (CmdLineParser_HasFoundOptLong2(parser_, name, field)) return;
        if (compat != nullptr) CmdLineParser_HasFoundOptLong2(parser_, compat, field);
    }

    void flag(std::initializer_list<const char*> names, bool* field, bool value) {
        for (const char* name : names) {
            if (given(name)) {
                *field = value;
                return;
            }
        }
    }

    template <size_t N>
    void enumeration(const char* name, const NamedValue (&values)[N], int unknown, int32_t* field) {
        KX_string value;
        if (!CmdLineParser_HasFoundOptStr2(parser_, name, &value)) return;
        for (const NamedValue& known : values) {
            if (strcasecmp(value.c_str(), known.name) == 0) {
                *field = known.value;
                return;
            }
        }
        fail(unknown);
    }

    // Adds every "name=value" of a list option to the map; the first failure stops.
    void add_pairs(const char* name, UpdcomStringMap* map, bool empty_list_afterwards) {
        KX_strarray* values = nullptr;
        if (!CmdLineParser_HasFoundOptArrayStr2(parser_, name, &values) || values == nullptr)
            return;
        for (int32_t i = 0; i < KX_dynarray_count_get(values) && result_ == UPDATE_OK; ++i) {
            KX_string pair = KX_strarray_item_get(values, static_cast<uint32_t>(i));
            UpdcomPathUtilsRemoveCharsFromEnds(&pair, "\"", 2);
            KX_string key;
            KX_string value;
            int added = UpdcomStringGetLeft(&key, pair, "=");
            if (added == UPDATE_OK) added = UpdcomStringGetRight(&value, pair, "=");
            if (added == UPDATE_OK) {
                added = UpdcomStringMapAddElement(map, key, value, UPDCOM_STRMAP_ADD_OR_UPDATE, 0);
            }
            fail(added);
        }
        if (empty_list_afterwards && result_ == UPDATE_OK) KX_dynarray_clear(values);
    }

    CmdLineParser* parser_;
    UpdateData* data_;
    UpdcomStringMap* variables_;
    UpdcomStringMap* modules_;
    int result_ = UPDATE_OK;
};

struct MapDeleter {
    void operator()(UpdcomStringMap* map) const noexcept { UpdcomStringMapUninit(&map); }
};
using MapOwner = std::unique_ptr<UpdcomStringMap, MapDeleter>;

}  // namespace

int UpdateParserFillUpdateData(UpdateParser* handle, UpdateData* data, int sources) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr || data == nullptr || handle->engineOptions == nullptr ||
        *handle->engineOptions == 0) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        UpdcomStringMap* made = nullptr;
        int result = UpdcomStringMapInit(&made);
        MapOwner variables(made);
        if (result != UPDATE_OK) {
            if (handle->print->error != nullptr) handle->print->error("Can not init p_variables");
            return result;
        }
        made = nullptr;
        result = UpdcomStringMapInit(&made);
        MapOwner modules(made);
        if (result != UPDATE_OK) {
            if (handle->print->error != nullptr) {
                handle->print->error("Can not init module install paths map");
            }
            return result;
        }

        if ((sources & UPDATE_PARSER_SOURCE_CONFIG) != 0) {
            result = OptionApplier(&handle->configFileParser, data, variables.get(), modules.get())
                         .apply();
        }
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
        if (!handle->programFullName.empty()) {
            const int copied =
                UpdcomUtilsTcharCopy(&data->programName, handle->programFullName.c_str());
            if (copied != UPDATE_OK && result == UPDATE_OK) result = copied;
            UpdcomUtilsConvKXstringToTchar(&data->commandLine, handle->arguments);
        }
        data->flags |= UPDATE_DATA_OWNS_STRINGS;
        return result;
    });
}

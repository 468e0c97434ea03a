// Reading the options of the command line and the configuration file.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/kx_no_memory.h"
#include "common/path_util.h"
#include "common/temp_names.h"
#include "common/text_util.h"
#include "engine/update_parser.h"
#include "logging/log_calls.h"
#include "logging/logger_wrap.h"
#include "tool/skarpel_data.h"
#include "tool/skarpel_directories.h"
#include "tool/skarpel_options.h"
#include "tool/skarpel_platform.h"

namespace {

constexpr int kLevelError = 5;
constexpr int kMessageRequired = 1002;
constexpr int kMessagePlatform = 1010;
constexpr int kMessageOutOfRange = 2046;

// Errors of the option layer are finished texts: logged as text, never as a format.
int log_error_text(const char* text) { return LogError("%s", text); }

// The parser's ordinary output goes to standard output, its errors go through log_error_text into
// the log.
const UpdateParserPrintFunctions kPrintFunctions = {std::printf, log_error_text};

// UpdateParserUninit takes the address of the pointer; the deleter lets ParserOwner release the
// parser on every return path of SkarpelConfigParse.
struct ParserDeleter {
    void operator()(UpdateParser* parser) const noexcept { UpdateParserUninit(&parser); }
};
using ParserOwner = std::unique_ptr<UpdateParser, ParserDeleter>;

[[noreturn]] void end_process_after_options(SkarpelData* data, ParserOwner* parser) {
    // std::exit does not unwind the stack, so the parser, the logger and the run context are
    // released here by hand, in that order, before the process ends.
    parser->reset();
    LoggerWrapUninit(&loggerWrapCtx);
    SkarpelDataUninit(data);
    // Printing the usage or the version counts as success.
    std::exit(0);
}

// Reads one option of both sources: the configuration file first, then the command line, so the
// command line wins. An old spelling counts only when the main one appears in neither source.
class OptionReader {
public:
    explicit OptionReader(UpdateParser* parser) : parser_(parser) {}

    // The main name is looked up first; the old name is looked up only when one is given and the
    // main name is absent from both sources.
    bool given(const char* name, const char* compat = nullptr) const {
        return UpdateParserFindSwitch(parser_, name, UPDATE_PARSER_SOURCE_BOTH) == 0 ||
               (compat != nullptr &&
                UpdateParserFindSwitch(parser_, compat, UPDATE_PARSER_SOURCE_BOTH) == 0);
    }
    bool given_on_command_line(const char* name) const {
        return UpdateParserFindSwitch(parser_, name, UPDATE_PARSER_SOURCE_CMDLINE) == 0;
    }
    // Into an engine text field.
    bool text(const char* name, const char* compat, char** field) {
        // Only UPDATE_OPTION_NOT_FOUND leads to the old name; any other non-zero result is kept as
        // a failure while reading goes on with the next row.
        int result = UpdateParserFillOptStr(parser_, name, field, UPDATE_PARSER_SOURCE_BOTH);
        if (result == UPDATE_OPTION_NOT_FOUND && compat != nullptr) {
            result = UpdateParserFillOptStr(parser_, compat, field, UPDATE_PARSER_SOURCE_BOTH);
        }
        keep_failure(result);
        return result == 0;
    }
    bool text(const char* name, const char* compat, KX_string* out) {
        char* value = nullptr;
        const bool found = text(name, compat, &value);
        // A found option with a null value is stored as an empty string; out is left untouched
        // when the option is absent.
        if (found) *out = KX_string::from(value != nullptr ? value : "");
        // The engine string is freed whether or not the option was found.
        UpdcomUtilsTcharFree(&value);
        return found;
    }
    bool text_on_command_line(const char* name, KX_string* out) {
        char* value = nullptr;
        const bool found =
            UpdateParserFillOptStr(parser_, name, &value, UPDATE_PARSER_SOURCE_CMDLINE) == 0;
        if (found) *out = KX_string::from(value != nullptr ? value : "");
        UpdcomUtilsTcharFree(&value);
        return found;
    }
    void number(const char* name, const char* compat, int32_t* field) {
        // The old name is tried only when reading the main name does not return 0.
        if (UpdateParserFillOptLong(parser_, name, field, UPDATE_PARSER_SOURCE_BOTH) == 0) return;
        if (compat != nullptr) {
            UpdateParserFillOptLong(parser_, compat, field, UPDATE_PARSER_SOURCE_BOTH);
        }
    }
    // A directory: separators turned into "/", one trailing "/" removed.
    void directory(const char* name, const char* compat, char** field) {
        KX_string value;
        if (!text(name, compat, &value)) return;
        UpdcomPathUtilsReplaceToSep(&value, '/');
        PathCheckRightSep(&value, '/', false);
        // A failed copy into the engine field is kept as a failure like a parser error.
        keep_failure(UpdcomUtilsTcharCopy(field, value.c_str()));
    }
    void choice(const char* name, const char* compat, const SkarpelOptionTarget& target,
                int32_t* field) {
        KX_string value;
        if (!text(name, compat, &value)) return;
        // The choice list ends at the entry whose name is null; names are compared without regard
        // to case.
        for (const SkarpelChoice* known = target.choices; known->name != nullptr; ++known) {
            if (strcasecmp(value.c_str(), known->name) == 0) {
                *field = known->value;
                return;
            }
        }
        // An unknown value is logged with the row's own message and failure code and leaves the
        // field unchanged, so reading continues with the other rows.
        Log0(nullptr, 0, kLevelError, target.failure, target.message);
        choice_failure_ = target.failure;
    }

    // The first parser or copy failure wins over any choice failure.
    int failure() const { return failure_ != 0 ? failure_ : choice_failure_; }

private:
    void keep_failure(int result) {
        // Only the first real failure is kept; a missing option is not a failure.
        if (result != 0 && result != UPDATE_OPTION_NOT_FOUND && failure_ == 0) failure_ = result;
    }

    UpdateParser* parser_;
    int failure_ = 0;
    int choice_failure_ = 0;  // the later of the two choice errors, as both are logged
};

// Stores the value of one row, read from both sources, where its target says.
void apply_row(OptionReader* options, const OptionRow<SkarpelOptionTarget>& row,
               SkarpelData* data) {
    using Kind = SkarpelOptionTarget::Kind;
    const SkarpelOptionTarget& target = row.target;
    // Only the first old name of a row is ever consulted.
    const char* compat = row.oldNames[0];
    UpdateData* update = &data->update;
    // Each target kind names its field by a member pointer into either the engine record or the
    // run context.
    switch (target.kind) {
        case Kind::None:
            break;
        case Kind::EngineText:
            options->text(row.name, compat, &(update->*target.engineText));
            break;
        case Kind::EngineDirectory:
            options->directory(row.name, compat, &(update->*target.engineText));
            break;
        case Kind::EngineNumber:
            options->number(row.name, compat, &(update->*target.engineNumber));
            break;
        case Kind::EngineChoice:
            options->choice(row.name, compat, target, &(update->*target.engineNumber));
            break;
        case Kind::EngineSwitch:
            // A switch stores the row's flagValue, not simply true, so a switch can also clear an
            // engine flag.
            if (options->given(row.name, compat)) update->*target.engineFlag = target.flagValue;
            break;
        case Kind::ToolText:
        case Kind::ToolPath: {
            KX_string* field = &(data->*target.toolText);
            // Tool paths get their separators turned into "/" but, unlike directories, keep a
            // trailing separator.
            if (options->text(row.name, compat, field) && target.kind == Kind::ToolPath) {
                UpdcomPathUtilsReplaceToSep(field, '/');
            }
            break;
        }
        case Kind::ToolSwitch:
            if (options->given(row.name, compat)) data->*target.toolFlag = true;
            break;
    }
}

// Every row from both sources, then what the rows cannot say: the engine kind and the program's
// own name and arguments for the engine.
int apply_options(OptionReader* options, SkarpelData* data) {
    for (const OptionRow<SkarpelOptionTarget>& row : g_SkarpelOptions) apply_row(options, row, data);
    // Giving both "xvdf" and "nvdf" is an error; without "xvdf" engineKind keeps the value set at
    // start-up.
    const bool next = options->given("xvdf");
    if (next && options->given("nvdf")) return SKARPEL_OPTIONS_EXCLUSIVE_ENGINES;
    if (next) data->engineKind = SKARPEL_ENGINE_NEXT;

    UpdateData* update = &data->update;
    // The engine receives the program's full name and the quoted argument line built at start-up.
    int result = UpdcomUtilsTcharCopy(&update->programName, data->programFullName.c_str());
    if (result == 0) result = UpdcomUtilsConvKXstringToTchar(&update->commandLine, data->programArgs);
    update->flags |= UPDATE_DATA_OWNS_STRINGS;
    // A copy failure here is returned before any failure collected from the option rows.
    return result != 0 ? result : options->failure();
}

// A null engine field reads as an empty string.
KX_string text_of(const char* field) { return KX_string::from(field != nullptr ? field : ""); }

int store(char** field, const KX_string& value) { return UpdcomUtilsTcharCopy(field, value.c_str()); }

// The temporary directory (an earlier run's is taken again, so that files it already fetched
// need not be fetched again), the backup directory inside the install directory, and the cache.
int derive_directories(SkarpelData* data) {
    UpdateData* update = &data->update;
    data->stagingDirectory = text_of(update->installDir);
    data->tempDirectory = text_of(update->tempDir);
    data->backupDirectory = text_of(update->backupDir);
    data->infoFilePath = text_of(update->productInfoFile);
    data->masterIdxPath = text_of(update->masterFile);
    int result = 0;
    // Without a master-file option the default name is used and written back into the engine
    // record too.
    if (data->masterIdxPath.empty()) {
        data->masterIdxPath = KX_string::from(SKARPEL_DEFAULT_MASTER_FILE);
        result = store(&update->masterFile, data->masterIdxPath);
    }

    // The temporary directory is looked for under the given temp directory, else under the program
    // directory.
    KX_string temp = data->tempDirectory.empty() ? data->programDir : data->tempDirectory;
    if (result == 0) result = UpdcomUtilsGenerateTempDirectory(&temp, "skarpel_tmp_");
    if (result == 0) result = SkarpelMakeDirectoryIfMissing(temp);
    // On failure tempDirectory still holds the option's value, as it is assigned only after the
    // directory exists.
    if (result != 0) return result;
    data->tempDirectory = temp;
    result = store(&update->tempDir, temp);

    // The backup path is "skarpel_backup" under the given backup directory, else under the install
    // directory; it is only composed here, not made.
    KX_string backup = data->backupDirectory.empty() ? data->stagingDirectory : data->backupDirectory;
    if (result == 0) result = UpdcomUtilsCreatePathCstr(&backup, "skarpel_backup");
    if (result == 0) {
        data->backupDirectory = backup;
        // Only a backup directory that did not exist before this run is removed at its end.
        data->backupDirectoryMade = SkarpelPathIsFree(backup);
        result = store(&update->backupDir, backup);
    }

    // The cache is the directory "idx" inside the temporary directory, made when missing.
    KX_string cache = data->tempDirectory;
    if (result == 0) result = UpdcomUtilsCreatePathCstr(&cache, "idx");
    if (result == 0) result = SkarpelMakeDirectoryIfMissing(cache);
    if (result == 0) {
        data->cacheDirectory = cache;
        result = store(&update->cacheDir, cache);
    }
    return result;
}

int read_options(SkarpelData* data, ParserOwner* parser, int argc, const char* const* argv) {
    // The command line is parsed first; when it only printed the usage the process ends at once.
    int result = UpdateParserProcessCmdLine(parser->get(), argc, argv);
    if (result == UPDATE_USAGE_PRINTED) end_process_after_options(data, parser);
    if (result != 0) return result;
    OptionReader options(parser->get());
    // "version" and "quiet" are read from the command line alone, as the configuration file is not
    // loaded yet.
    if (options.given_on_command_line("version")) {
        std::printf("update library version : %s\n", UPDATE_VERSION);
        std::printf("skarpel version : %s\n", SKARPEL_VERSION);
        std::fflush(stdout);
        end_process_after_options(data, parser);
    }
    if (options.given_on_command_line("quiet")) data->quiet = true;

    // "config" wins over "config-file"; without either the default configuration file is loaded.
    KX_string config_file = KX_string::from(SKARPEL_DEFAULT_CONFIG_FILE);
    if (!options.text_on_command_line("config", &config_file)) {
        options.text_on_command_line("config-file", &config_file);
    }
    result = UpdateParserProcessConfigFile(parser->get(), config_file.c_str());
    if (result != 0) return result;

    // Rows are applied only after both sources are loaded, so each row sees the configuration file
    // and the command line together, and the directories are derived only from the applied
    // options.
    result = apply_options(&options, data);
    if (result != 0) return result;
    return derive_directories(data);
}

void log_out_of_range(const char* option, int32_t value, const char* allowed) {
    const std::string number = std::to_string(value);
    Log3(nullptr, 0, kLevelError, SKARPEL_OPTIONS_CHECK_FAILED, kMessageOutOfRange, option,
         number.c_str(), allowed);
}

// Negative retries would make the engine retry for ever; negative times and ports outside the
// TCP range make no sense either.
bool numeric_settings_in_range(const UpdateData& update) {
    bool in_range = true;
    // Every value is checked, so each one out of range gets its own log line before false is
    // returned.
    const std::pair<const char*, int32_t> not_negative[] = {
        {"retries", update.retries},
        {"retry-timeout", update.retryTimeout},
        {"connect-timeout", update.connectTimeout},
        {"receive-timeout", update.receiveTimeout},
    };
    for (const auto& [option, value] : not_negative) {
        if (value < 0) {
            log_out_of_range(option, value, "0 or more");
            in_range = false;
        }
    }
    // Port 0 is rejected as well as values above 65535.
    if (update.proxyPort < 1 || update.proxyPort > 65535) {
        log_out_of_range("proxy-port", update.proxyPort, "1 to 65535");
        in_range = false;
    }
    return in_range;
}

}  // namespace

int SkarpelConfigParse(SkarpelData* data, int argc, const char* const* argv) {
    const uint8_t no_engine_options = 0;
    UpdateParser* made = nullptr;
    // The parser is built from the command-line rows and the configuration-file table, with the
    // engine's own options off.
    const int result = UpdateParserInit(&made, SkarpelCmdLineTable().rows(),
                                        SkarpelConfigFileTable(), &kPrintFunctions,
                                        &no_engine_options);
    if (result != 0) return result;
    ParserOwner parser(made);
    return KX_guard_no_memory(ENOMEM, [&] { return read_options(data, &parser, argc, argv); });
}

int SkarpelConfigCheckParameters(SkarpelData* data) {
    // Checks run in order: numeric ranges, install-dir, master-file, platform; the first failing
    // check ends the check.
    if (!numeric_settings_in_range(data->update)) return SKARPEL_OPTIONS_CHECK_FAILED;
    // A missing and an empty install directory are both rejected.
    if (data->update.installDir == nullptr || data->update.installDir[0] == '\0') {
        Log1(nullptr, 0, kLevelError, SKARPEL_OPTIONS_CHECK_FAILED, kMessageRequired, "install-dir");
        return SKARPEL_OPTIONS_CHECK_FAILED;
    }
    if (data->update.masterFile == nullptr || data->update.masterFile[0] == '\0') {
        Log1(nullptr, 0, kLevelError, SKARPEL_OPTIONS_CHECK_FAILED, kMessageRequired, "master-file");
        return SKARPEL_OPTIONS_CHECK_FAILED;
    }
    return SkarpelConfigCheckSkarpelParameters(data);
}

int SkarpelConfigCheckSkarpelParameters(SkarpelData* data) {
    // An empty platform passes here, as it is detected later; an unknown one is logged with the
    // list of known platforms.
    if (data->platform.empty() || SkarpelHelperGetPlatformIndex(data->platform.c_str()) >= 0) {
        return 0;
    }
    KX_string platforms;
    SkarpelHelperGetPlatforms(&platforms);
    Log2(nullptr, 0, kLevelError, SKARPEL_OPTIONS_CHECK_FAILED, kMessagePlatform, "platform",
         platforms.c_str());
    return SKARPEL_OPTIONS_CHECK_FAILED;
}

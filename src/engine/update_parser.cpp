/*
 * Wraps a command-line parser and a configuration-file parser behind one heap handle.
 * UpdateParserInit builds both from the caller's description tables, adding the engine's option
 * table when the engineOptions byte is nonzero. The Process functions then parse argv or a file
 * into them, and the Find and Fill functions read options back from the sources a bit mask
 * selects. Every entry point returns UPDATE_ERR_NOT_INITIALIZED until UpdateIsInited holds. The
 * constructed flags record which parser was built, so release_parsers tears down only those, both
 * after a failed Init and in Uninit. When both sources are selected, the configuration file is
 * visited first and the command line second.
 */
#include "engine/update_parser.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/kx_no_memory.h"
#include "base/kx_status.h"
#include "common/program_location.h"
#include "common/text_util.h"

namespace {

// The byte is read through the pointer stored at Init on each call, so the caller's byte must stay
// valid for the handle's life.
bool engine_options_on(const UpdateParser* parser) {
    return parser->engineOptions != nullptr && *parser->engineOptions != 0;
}

// Builds one parser's options from its table and, when asked, the engine's table. Usage paging is
// never wanted here.
int describe(CmdLineParser* parser, const CmdLineDescRow* table, bool with_engine_options) {
    // Engine rows are added after the caller's rows; a null engine table is reported as ENOMEM.
    int result = CmdLineParser_SetDesc2(parser, table);
    if (result == 0 && with_engine_options) {
        const CmdLineDescRow* engine_table = UpdateEngineOptionTable();
        result = engine_table != nullptr ? CmdLineParser_SetDesc2(parser, engine_table) : ENOMEM;
    }
    CmdLineParser_FlagClear(parser, CMDLINE_PARSER_FLAG_PAGE_USAGE);
    return result;
}

void release_parsers(UpdateParser* parser) {
    if (parser->cmdLineConstructed) CmdLineParser_Destructor(&parser->cmdLineParser);
    if (parser->configFileConstructed) ConfigFileParser_Destructor(&parser->configFileParser);
    parser->cmdLineConstructed = false;
    parser->configFileConstructed = false;
}

// The parsers of the sources asked for, in the order configuration file, command line.
template <typename Visit>
void for_each_source(UpdateParser* parser, int sources, Visit&& visit) {
    // Order matters for single-valued options: the command line is visited last, so its value is
    // written after the file's.
    if ((sources & UPDATE_PARSER_SOURCE_CONFIG) != 0) visit(parser->configFileParser);
    if ((sources & UPDATE_PARSER_SOURCE_CMDLINE) != 0) visit(parser->cmdLineParser);
}

void print_error(const UpdateParser* parser, const KX_string& text) {
    if (parser->print->error != nullptr) parser->print->error(text.c_str());
}

}  // namespace

int UpdateParserInit(UpdateParser** handle, const CmdLineDescRow* cmdLineTable,
                     const CmdLineDescRow* configFileTable, const UpdateParserPrintFunctions* print,
                     const uint8_t* engineOptions) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr || cmdLineTable == nullptr || configFileTable == nullptr ||
        print == nullptr || engineOptions == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    // The unique_ptr frees the handle on any failed step below; KX_guard_no_memory gives nullptr
    // in place of a failed allocation.
    std::unique_ptr<UpdateParser> parser =
        KX_guard_no_memory(nullptr, [] { return std::make_unique<UpdateParser>(); });
    if (!parser) return UPDATE_ERR_NO_MEMORY;
    parser->cmdLineTable = cmdLineTable;
    parser->configFileTable = configFileTable;
    parser->print = print;
    parser->engineOptions = engineOptions;
    const bool with_engine = *engineOptions != 0;

    // Each step runs only after the previous one returned 0, and each constructed flag is set
    // right after its constructor, so release_parsers never destroys a parser that was not built.
    // Any failure becomes UPDATE_ERR_PARSER_SETUP; the underlying code is not returned.
    int result = CmdLineParser_InitConstructor(&parser->cmdLineParser);
    parser->cmdLineConstructed = result == 0;
    if (result == 0) result = describe(&parser->cmdLineParser, cmdLineTable, with_engine);
    if (result == 0) {
        // The file name is left empty here; UpdateParserProcessConfigFile sets it.
        result = ConfigFileParser_InitConstructor(&parser->configFileParser, KX_string());
        parser->configFileConstructed = result == 0;
    }
    if (result == 0) result = describe(&parser->configFileParser, configFileTable, with_engine);
    if (result != 0) {
        release_parsers(parser.get());
        return UPDATE_ERR_PARSER_SETUP;
    }
    *handle = parser.release();
    return UPDATE_OK;
}

int UpdateParserUninit(UpdateParser** handle) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr || *handle == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // The caller's pointer is cleared before the release, so it no longer refers to the handle
    // that is freed.
    std::unique_ptr<UpdateParser> parser(*handle);
    *handle = nullptr;
    release_parsers(parser.get());
    return UPDATE_OK;
}

int UpdateParserProcessCmdLine(UpdateParser* handle, int argc, const char* const* argv) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr || argv == nullptr || argc < 1 || argv[0] == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    const int recorded = KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        // The program name and the arguments are recorded before parsing, each argument quoted
        // after a space: argv upd, -a, x y gives the text  "-a" "x y" with a leading space.
        // Copying stops at the first null entry even before argc.
        handle->programFullName = UpdcomUtilsGetFullProgramName(argv[0]);
        std::string arguments;
        for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
            arguments += " \"";
            arguments += argv[i];
            arguments += '"';
        }
        return updcom_detail::assign(&handle->arguments, arguments) ? UPDATE_OK
                                                                    : UPDATE_ERR_NO_MEMORY;
    });
    if (recorded != UPDATE_OK) return recorded;

    // Reset first so options from an earlier call do not stay in the parser.
    CmdLineParser_FullReset(&handle->cmdLineParser);
    int result = CmdLineParser_SetCmdLine(&handle->cmdLineParser, argc, argv);
    if (result == 0) result = CmdLineParser_Parse(&handle->cmdLineParser);
    // Help returns UPDATE_USAGE_PRINTED even when no usage callback is set and nothing was
    // printed.
    if (result == CMDLINE_PARSE_HELP) {
        if (handle->print->usage != nullptr) {
            CmdLineParser_PrintUsage(&handle->cmdLineParser, handle->print->usage);
        }
        return UPDATE_USAGE_PRINTED;
    }
    if (result != 0) {
        print_error(handle, handle->cmdLineParser.errorText);
        return UPDATE_ERR_CMDLINE;
    }
    // version is honoured only after a clean parse and only with engine options on; it prints to
    // standard output, not through the print callbacks.
    if (engine_options_on(handle) &&
        CmdLineParser_HasFoundOpt2(&handle->cmdLineParser, "version")) {
        std::printf("update library version : %s\n", UpdateGetVersion());
        return UPDATE_VERSION_PRINTED;
    }
    return UPDATE_OK;
}

int UpdateParserProcessConfigFile(UpdateParser* handle, const char* fileName) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr || fileName == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    ConfigFileParser* parser = &handle->configFileParser;
    int result = ConfigFileParser_SetConfigFile(parser, KX_string::from(fileName));
    if (result == 0) result = ConfigFileParser_Parse(parser);
    if (result == 0) return UPDATE_OK;
    // Either way the caller gets UPDATE_ERR_CONFIG_FILE; the text goes only to the error callback,
    // when there is one.
    if (!parser->errorText.empty()) {
        print_error(handle, parser->errorText);
    } else {
        // Opening or reading failed before any line was seen: say which file and why.
        char reason[256];
        KX_strerror(result, reason, sizeof reason);
        KX_string text;
        KX_string_printf(&text, "Cannot read the configuration file %s: %s\n", fileName, reason);
        print_error(handle, text);
    }
    return UPDATE_ERR_CONFIG_FILE;
}

int UpdateParserFindSwitch(UpdateParser* handle, const char* name, int sources) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr || name == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    bool found = false;
    for_each_source(handle, sources, [&](CmdLineParser& parser) {
        // Short-circuits, so once a source has the switch the later one is not asked.
        found = found || CmdLineParser_HasFoundOpt2(&parser, name);
    });
    return found ? UPDATE_OK : UPDATE_OPTION_NOT_FOUND;
}

int UpdateParserFillOptStr(UpdateParser* handle, const char* name, char** out, int sources) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr || name == nullptr || out == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    int result = UPDATE_OPTION_NOT_FOUND;
    for_each_source(handle, sources, [&](CmdLineParser& parser) {
        KX_string value;
        // After an out-of-memory copy the remaining source is skipped; otherwise a command-line
        // value replaces one already copied from the file.
        if (result == UPDATE_ERR_NO_MEMORY ||
            !CmdLineParser_HasFoundOptStr2(&parser, name, &value)) {
            return;
        }
        result = UpdcomUtilsTcharCopy(out, value.c_str());
    });
    return result;
}

int UpdateParserFillOptLong(UpdateParser* handle, const char* name, int32_t* out, int sources) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr || name == nullptr || out == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    int result = UPDATE_OPTION_NOT_FOUND;
    for_each_source(handle, sources, [&](CmdLineParser& parser) {
        // The lookup is given out directly and the command line is looked up last, so with both
        // sources its number is the one left.
        if (CmdLineParser_HasFoundOptLong2(&parser, name, out)) result = UPDATE_OK;
    });
    return result;
}

int UpdateParserFillOptStrArray(UpdateParser* handle, const char* name, char** out, int sources) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr || name == nullptr || out == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        // Values of both sources are joined, file first, each followed by a newline: file values a
        // and b with command-line value c give a\nb\nc\n. *out is converted and written even when
        // no source had the option; the text is then empty and UPDATE_OPTION_NOT_FOUND is
        // returned.
        bool found = false;
        std::string collected;
        for_each_source(handle, sources, [&](CmdLineParser& parser) {
            KX_strarray* values = nullptr;
            if (!CmdLineParser_HasFoundOptArrayStr2(&parser, name, &values) || values == nullptr) {
                return;
            }
            found = true;
            for (int32_t i = 0; i < KX_dynarray_count_get(values); ++i) {
                collected += KX_strarray_item_get_cstr(values, static_cast<uint32_t>(i));
                collected += '\n';
            }
        });
        KX_string text;
        if (!updcom_detail::assign(&text, collected)) return UPDATE_ERR_NO_MEMORY;
        const int converted = UpdcomUtilsConvKXstringToTchar(out, text);
        if (converted != UPDATE_OK) return converted;
        return found ? UPDATE_OK : UPDATE_OPTION_NOT_FOUND;
    });
}

int UpdateParserAllowUnknownCmdLine(UpdateParser* handle) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Affects the command-line parser only; the configuration file has its own call below.
    CmdLineParser_AllowUnknownOptions(&handle->cmdLineParser);
    return UPDATE_OK;
}

int UpdateParserAllowUnknownConfigFile(UpdateParser* handle) {
    if (!UpdateIsInited()) return UPDATE_ERR_NOT_INITIALIZED;
    if (handle == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    ConfigFileParser_AllowUnknownOptions(&handle->configFileParser);
    return UPDATE_OK;
}

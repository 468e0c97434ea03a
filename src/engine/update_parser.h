// UpdateParser: the engine's option layer. One object holds a command-line parser and a
// configuration-file parser, both built from the caller's description tables and, on request, the
// engine's own option table; it parses both sources, reports errors and usage through the caller's
// print functions, answers whether and with which value an option was given, and can fill a whole
// UpdateData record from the engine's options.
//
// Sources are a bit set: UPDATE_PARSER_SOURCE_CMDLINE, UPDATE_PARSER_SOURCE_CONFIG or both. With
// both, the configuration file is looked at first and the command line second, so the command-line
// value wins. Every function first returns 593 when the engine is not initialised, then 556 for a
// null argument.
#pragma once

#include <cstdint>

#include "base/kx_string.h"
#include "engine/update.h"
#include "options/cmdline_parser.h"
#include "options/config_file_parser.h"

inline constexpr int UPDATE_PARSER_SOURCE_CMDLINE = 1;
inline constexpr int UPDATE_PARSER_SOURCE_CONFIG = 2;
inline constexpr int UPDATE_PARSER_SOURCE_BOTH = 3;

// The caller's print functions: the usage printer is called like printf; the error printer gets
// one finished text, which it must treat as text and never as a format.
struct UpdateParserPrintFunctions {
    CmdLineParser_PrintFunc usage;
    int (*error)(const char* text);
};

struct UpdateParser {
    const CmdLineDescRow* cmdLineTable = nullptr;
    const CmdLineDescRow* configFileTable = nullptr;
    const UpdateParserPrintFunctions* print = nullptr;
    const uint8_t* engineOptions = nullptr;  // non-zero: the engine's table is used as well
    CmdLineParser cmdLineParser;
    ConfigFileParser configFileParser;
    KX_string programFullName;  // from the last UpdateParserProcessCmdLine
    KX_string arguments;        // each argument as: blank, quote, argument, quote
    bool cmdLineConstructed = false;
    bool configFileConstructed = false;
};

// The engine's option table, made from its rows (engine/update_option_rows.h) and ended by a row of
// kind CMDLINE_KIND_END; null without memory.
const CmdLineDescRow* UpdateEngineOptionTable();

// Builds the parser into *handle. 557 without memory; 587 when a parser cannot be built from the
// tables (everything made is released again).
int UpdateParserInit(UpdateParser** handle, const CmdLineDescRow* cmdLineTable,
                     const CmdLineDescRow* configFileTable,
                     const UpdateParserPrintFunctions* print, const uint8_t* engineOptions);
// Releases the parser and clears the handle.
int UpdateParserUninit(UpdateParser** handle);

// Parses the command line. 581 when the help switch was given (the usage text is printed); 591 for
// errors (the error text goes to the error printer, no usage text); 582 when the engine options are
// on and "version" was given (the version is printed to standard output); else 0.
int UpdateParserProcessCmdLine(UpdateParser* handle, int argc, const char* const* argv);
// Parses the configuration file; 592 for errors (the error text goes to the error printer).
int UpdateParserProcessConfigFile(UpdateParser* handle, const char* fileName);

// 0 when the option has a value in one of the sources, else 585.
int UpdateParserFindSwitch(UpdateParser* handle, const char* name, int sources);
// Copies the option's value into *out (a tchar text, replacing an earlier one). 585 when it was
// not given in the sources (*out untouched).
int UpdateParserFillOptStr(UpdateParser* handle, const char* name, char** out, int sources);
int UpdateParserFillOptLong(UpdateParser* handle, const char* name, int32_t* out, int sources);
// Collects the values of a list option (configuration file first), each followed by "\n", into
// *out; *out is replaced even when nothing was found (it is then null). 585 when not given.
int UpdateParserFillOptStrArray(UpdateParser* handle, const char* name, char** out, int sources);

int UpdateParserAllowUnknownCmdLine(UpdateParser* handle);
int UpdateParserAllowUnknownConfigFile(UpdateParser* handle);

// Fills the settings record from the engine options of the sources and marks it as owning its
// texts. 556 also when the engine options are off; 583 / 584 for an unknown "internet-protocol" /
// "update-auth-type" value (the field keeps its value, the other options are still applied).
int UpdateParserFillUpdateData(UpdateParser* handle, UpdateData* data, int sources);

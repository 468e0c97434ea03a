// ConfigFileParser: reads a plain-text configuration file and makes its options available exactly
// like command-line options. Every accepted line becomes a long-option argument ("--" + name, then
// "=" + value when there is one) and the ordinary command-line parse runs over them, so the same
// description table, checks and CmdLineParser_HasFoundOpt lookups serve both sources.
//
// File format: lines end with LF (a CR before it is dropped); a UTF-8 byte-order mark is skipped,
// a UTF-16 one is refused; a line holds at most CONFIG_FILE_MAX_LINE bytes, its line end included.
// Blank lines and lines starting with "#" are ignored; "[name]" selects a section declared by the
// table; any other line is "name", "name value" or "name = value" (the value keeps inner blanks
// and quotes). A line holding a NUL byte is malformed.
#pragma once

#include <memory>

#include "base/kx_strarray.h"
#include "base/kx_string.h"
#include "options/cmdline_parser.h"

inline constexpr unsigned CONFIG_FILE_MAX_LINE = 8192;

class ConfigFileParser : public CmdLineParser {
public:
    ConfigFileParser();
    ~ConfigFileParser() override;

    // Reads the file, then runs the command-line parse over the collected arguments.
    int parse() override;
    void release() noexcept override;

    KX_string configFile;
    bool allowUnknownFileOptions = false;      // separate from the command-line flag
    KX_strarray_ptr unknownOptionNames;   // filled only when unknown options are allowed
    KX_strarray_ptr unknownOptionValues;  // parallel to the names
    KX_string currentSection;
};

// Initialises the parser for `configFile` (an empty text is allowed). On failure everything made
// is released again and the error returned (12 out of memory, 22 null parser).
int ConfigFileParser_InitConstructor(ConfigFileParser* parser, const KX_string& configFile);
int ConfigFileParser_Constructor(std::unique_ptr<ConfigFileParser>* out,
                                 const KX_string& configFile);
// Releases the parser through its destroy slot; the record stays with its owner. Null is ignored.
void ConfigFileParser_Destructor(ConfigFileParser* parser);

int ConfigFileParser_SetConfigFile(ConfigFileParser* parser, const KX_string& configFile);
// Kept for callers of the pool-based interface: the parser owns its memory, so this does nothing.
void ConfigFileParser_SetPool(ConfigFileParser* parser, void* pool);
void ConfigFileParser_AllowUnknownOptions(ConfigFileParser* parser);
// When unknown options are allowed and some were collected: hands out the two lists and returns
// true; otherwise false.
bool ConfigFileParser_GetUnknownOptions(const ConfigFileParser* parser, KX_strarray** names,
                                        KX_strarray** values);

// Parses the file. 0; CMDLINE_PARSE_HELP; CONFIG_FILE_PARSE_ERROR when the file is malformed or
// one of its options is wrong; 12; 22 for a null parser; otherwise the system error of opening or
// reading the file. The error text says what went wrong.
int ConfigFileParser_Parse(ConfigFileParser* parser);

// CmdLineParser: a program describes its switches, valued options, positional parameters and
// extra usage lines, hands over the argument vector, parses, and then asks for each option by name.
//
// Accepted forms: "--name=value" (one argument, blanks around "=" skipped) for a valued long option,
// "--name" for a long switch, "-x value" for a valued short option, "-x" for a short switch, "--"
// to end the options; anything else that does not start with a switch character is a positional
// parameter. Names compare without regard to case unless CMDLINE_PARSER_FLAG_CASE_SENSITIVE is set.
//
// Parse errors are collected in the parser's error text (one message per line by default) and
// reported by the caller with CmdLineParser_PrintParseError; they never end the program.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/kx_strarray.h"
#include "base/kx_string.h"
#include "options/cmdline_option.h"

// Parser flags.
inline constexpr int CMDLINE_PARSER_FLAG_ERROR_EOL = 0x01;       // end every error message with "\n"
inline constexpr int CMDLINE_PARSER_FLAG_PAGE_USAGE = 0x02;      // page the usage text
inline constexpr int CMDLINE_PARSER_FLAG_CASE_SENSITIVE = 0x04;  // compare names with case
inline constexpr int CMDLINE_PARSER_FLAG_MATCH_SECTION = 0x08;   // long names must match the section
inline constexpr int CMDLINE_PARSER_DEFAULT_FLAGS =
    CMDLINE_PARSER_FLAG_ERROR_EOL | CMDLINE_PARSER_FLAG_PAGE_USAGE;

// Parse results (besides 12 when memory runs out).
inline constexpr int CMDLINE_PARSE_OK = 0;
inline constexpr int CMDLINE_PARSE_HELP = 120100;        // success, and a help switch was given
inline constexpr int CMDLINE_PARSE_ERROR = 120101;       // at least one error; see the error text
inline constexpr int CONFIG_FILE_PARSE_ERROR = 120102;   // configuration file malformed or wrong

// Parse error formats, each translated through KX_locale_translate before use.
extern const char* const UNKNOWN_LONG_OPTION_STR;
extern const char* const UNKNOWN_OPTION_STR;
extern const char* const INVALID_OPTION_STR;
extern const char* const OPTION_REQUIRES_VALUE_STR;
extern const char* const OPTION_NOT_REQUIRE_VALUE_STR;
extern const char* const SEPARATOR_EXPECTED_AFTER_OPTION_STR;
extern const char* const INVALID_NUMERIC_VALUE_FOR_OPTION_STR;
extern const char* const UNEXPECTED_PARAMETER_STR;
extern const char* const NO_VALUE_SPECIFIED_FOR_OPTION_STR;
extern const char* const REQUIRED_PARAMETER_NOT_SPECIFIED_STR;

// One row of a static description table (CmdLineParser_SetDesc2); a table ends with a row of kind
// CMDLINE_KIND_END. Texts are NUL-terminated; use "" for a missing name and null for no section.
struct CmdLineDescRow {
    intptr_t kind;          // CMDLINE_KIND_*
    const char* shortName;
    const char* longName;
    const char* help;       // a parameter's name, an extra line's text
    intptr_t type;          // CMDLINE_TYPE_*; a parameter's type
    intptr_t flags;         // CMDLINE_FLAG_*
    const char* section;
};

// Print functions. Both are called like printf; the parser always passes a format of its own
// ("%s") with the finished text, so a caller may hand printf or a printf-like logger directly.
using CmdLineParser_PrintFunc = int (*)(const char* format, ...);

class CmdLineParser {
public:
    CmdLineParser() = default;
    virtual ~CmdLineParser() = default;
    CmdLineParser(const CmdLineParser&) = delete;
    CmdLineParser& operator=(const CmdLineParser&) = delete;

    // Parse slot: the command-line parse here; the configuration-file parser reads its file first.
    virtual int parse();
    // Destroy slot: releases everything the parser holds; the record stays a valid empty parser.
    virtual void release() noexcept;

    KX_string switchChars = KX_string::from("-");
    bool longOptionsEnabled = true;
    int flags = CMDLINE_PARSER_DEFAULT_FLAGS;
    KX_string logo;
    std::vector<KX_string> arguments;         // element 0 is the program name
    std::vector<KX_string> argumentSections;  // parallel to arguments
    std::vector<CmdLineOption_ptr> options;
    std::vector<CmdLineParam_ptr> params;
    std::vector<KX_string> foundParams;       // accumulate until CmdLineParser_FullReset
    KX_string errorText;
    bool allowUnknownOptions = false;
};

using CmdLineParser_ptr = std::unique_ptr<CmdLineParser>;

// Set-up.
int CmdLineParser_InitConstructor(CmdLineParser* parser);
// Allocates and initialises a parser into *out (left as it was on failure).
int CmdLineParser_Constructor(CmdLineParser_ptr* out);
// Releases everything through the parser's destroy slot; the record stays with its owner as a
// valid empty parser. Null is ignored.
void CmdLineParser_Destructor(CmdLineParser* parser);

int CmdLineParser_SetSwitchChars(CmdLineParser* parser, const KX_string& switchChars);
void CmdLineParser_EnableLongOptions(CmdLineParser* parser, bool enable);
bool CmdLineParser_AreLongOptionsEnabled(const CmdLineParser* parser);
void CmdLineParser_AllowUnknownOptions(CmdLineParser* parser);
void CmdLineParser_FlagAdd(CmdLineParser* parser, int flags);
void CmdLineParser_FlagClear(CmdLineParser* parser, int flags);
int CmdLineParser_SetLogo(CmdLineParser* parser, const KX_string& logo);

int CmdLineParser_AddSwitch(CmdLineParser* parser, const KX_string& shortName,
                            const KX_string& longName, const KX_string& help,
                            const KX_string& section, int flags);
int CmdLineParser_AddOption(CmdLineParser* parser, const KX_string& shortName,
                            const KX_string& longName, const KX_string& help,
                            const KX_string& section, int type, int flags);
int CmdLineParser_AddParam(CmdLineParser* parser, const KX_string& name, int type, int flags);
int CmdLineParser_AddExtraLine(CmdLineParser* parser, const KX_string& text);

// Adds every row up to the end row. Does not stop at a failing row (22 for an unknown kind);
// returns the result of the last row processed.
int CmdLineParser_SetDesc2(CmdLineParser* parser, const CmdLineDescRow* table);
// The same for a run-time list of CmdLineEntryDesc pointers (a KX_dynarray pointer array); stops
// at the first failing entry and returns its error; an entry of kind CMDLINE_KIND_END ends it.
int CmdLineParser_SetDesc(CmdLineParser* parser, const KX_dynarray* entries);

// Appends every element of argv (element 0 included), each with an empty section.
int CmdLineParser_SetCmdLine(CmdLineParser* parser, int argc, const char* const* argv);

// The command-line parse: 0, CMDLINE_PARSE_HELP, CMDLINE_PARSE_ERROR, 12, 22 for a null parser.
int CmdLineParser_Parse(CmdLineParser* parser);

// Lookups; -1 when nothing matches (also for an empty name).
int CmdLineParser_FindOption(const CmdLineParser* parser, const KX_string& shortName);
int CmdLineParser_FindOptionByLongName(const CmdLineParser* parser, const KX_string& longName,
                                       const KX_string& section);
bool CmdLineParser_FindSection(const CmdLineParser* parser, const KX_string& section);

// Whether an option was found by the last parse: the name is tried as a short name, then as a
// long name with an empty section. The variants hand out the value; they return false for a null
// output and leave the output untouched when the option has no value.
bool CmdLineParser_HasFoundOpt(const CmdLineParser* parser, const KX_string& name);
bool CmdLineParser_HasFoundOptStr(const CmdLineParser* parser, const KX_string& name,
                                  KX_string* out);
// Hands out the option's own list (not a copy).
bool CmdLineParser_HasFoundOptArrayStr(const CmdLineParser* parser, const KX_string& name,
                                       KX_strarray** out);
bool CmdLineParser_HasFoundOptLong(const CmdLineParser* parser, const KX_string& name,
                                   int32_t* out);
bool CmdLineParser_HasFoundOptInt64(const CmdLineParser* parser, const KX_string& name,
                                    int64_t* out);
bool CmdLineParser_HasFoundOptBool(const CmdLineParser* parser, const KX_string& name, bool* out);
// Looks the long name up in the given section only.
bool CmdLineParser_HasFoundOptSectionStr(const CmdLineParser* parser, const KX_string& name,
                                         const KX_string& section, KX_string* out);

// Twins that take NUL-terminated names; false for a null name.
bool CmdLineParser_HasFoundOpt2(const CmdLineParser* parser, const char* name);
bool CmdLineParser_HasFoundOptStr2(const CmdLineParser* parser, const char* name, KX_string* out);
bool CmdLineParser_HasFoundOptArrayStr2(const CmdLineParser* parser, const char* name,
                                        KX_strarray** out);
bool CmdLineParser_HasFoundOptLong2(const CmdLineParser* parser, const char* name, int32_t* out);
bool CmdLineParser_HasFoundOptInt642(const CmdLineParser* parser, const char* name,
                                     int64_t* out);
bool CmdLineParser_HasFoundOptBool2(const CmdLineParser* parser, const char* name, bool* out);
bool CmdLineParser_HasFoundOptSectionStr2(const CmdLineParser* parser, const char* name,
                                          const char* section, KX_string* out);

// Found parameters and arguments; an index out of range gives the empty text.
int CmdLineParser_GetParamCount(const CmdLineParser* parser);
KX_string CmdLineParser_GetParam(const CmdLineParser* parser, int index);
int CmdLineParser_GetArgumentsCount(const CmdLineParser* parser);
KX_string CmdLineParser_GetArgument(const CmdLineParser* parser, int index);

// Resets every option's value; the full reset also clears arguments, sections and found parameters.
void CmdLineParser_Reset(CmdLineParser* parser);
void CmdLineParser_FullReset(CmdLineParser* parser);

// Appends a message to the error text and then ends it with "\n" when that flag is set.
int CmdLineParser_ErrorMsgAdd(CmdLineParser* parser, const KX_string& message);
int CmdLineParser_CheckErrorMessageEOL(CmdLineParser* parser);
// Hands a non-empty error text to `print` as one text (never as a format).
void CmdLineParser_PrintParseError(const CmdLineParser* parser, CmdLineParser_PrintFunc print);

// Looks up the long option named by `text` up to its first "=" in `section`. An empty name
// appends INVALID_OPTION_STR and sets *failed; with long options disabled *index is -1 and *failed
// set; otherwise *index is the option's index and *failed is set when it is -1 (a found option
// leaves *failed as the caller set it). 22 for a null argument, 12 when memory runs out.
int ParseLongOption(CmdLineParser* parser, const KX_string& text, int* index, bool* failed,
                    const KX_string& section);

// Prints the usage text (usage_text.cpp).
void CmdLineParser_PrintUsage(const CmdLineParser* parser, CmdLineParser_PrintFunc print);

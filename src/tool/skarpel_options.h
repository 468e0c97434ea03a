// The tool's options: its two tables, reading both sources, the checks, and the directories and
// names derived from the options.
#pragma once

#include "base/kx_string.h"
#include "options/cmdline_parser.h"

struct SkarpelData;

extern const CmdLineDescRow g_SkarpelCmdLineOptions[];
// Row of the command-line table where the configuration file's table begins.
inline constexpr int SKARPEL_CONFIG_FILE_FIRST_ROW = 7;
extern const CmdLineDescRow* const g_SkarpelConfigFileOptions;

inline constexpr const char* SKARPEL_DEFAULT_CONFIG_FILE = "skarpel.conf";
inline constexpr const char* SKARPEL_DEFAULT_MASTER_FILE = "/idx/master.idx";

// Results of the option step besides the engine's option-layer codes (591, 592, 583, 584).
inline constexpr int SKARPEL_OPTIONS_EXCLUSIVE_ENGINES = 18;  // "xvdf" with "nvdf"
inline constexpr int SKARPEL_OPTIONS_CHECK_FAILED = 3;        // a setting is missing or wrong

// Reads the options of both sources into the run context and derives the temporary, backup and
// cache directories. Ends the process with status 0 for "help" and "version".
int SkarpelConfigParse(SkarpelData* data, int argc, const char* const* argv);
// Range checks of the numeric settings, then the required settings, then the platform. 0 or 3;
// every failure is logged.
int SkarpelConfigCheckParameters(SkarpelData* data);
// The platform value: empty, or a name of the platform table in any case. 0 or 3 (message 1010).
int SkarpelConfigCheckSkarpelParameters(SkarpelData* data);

// One program argument as it may be shown or logged: the values of password options become
// "****", and so do passwords of credentials inside URLs.
KX_string SkarpelMaskArgument(const char* argument);

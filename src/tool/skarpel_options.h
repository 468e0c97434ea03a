// The tool's options: its two tables, reading both sources, the checks, and the directories and
// names derived from the options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/kx_string.h"
#include "common/update_codes.h"
#include "common/update_records.h"
#include "options/cmdline_parser.h"
#include "options/option_rows.h"

struct SkarpelData;

// One accepted value of a choice option (any case) and the number it stands for; a list ends
// with a null name.
struct SkarpelChoice {
    const char* name;
    int32_t value;
};

// Where an option row's value goes. Rows without a target (the command-line-only rows and the
// engine-kind switches) are read by the option step itself.
struct SkarpelOptionTarget {
    enum class Kind {
        None,
        EngineText,       // the value into a text of the engine settings
        EngineDirectory,  // the same, separators turned into "/", one trailing "/" removed
        EngineNumber,     // a number of the engine settings
        EngineChoice,     // one of `choices`; anything else logs `message` and fails `failure`
        EngineSwitch,     // a flag of the engine settings set to `flagValue` when given
        ToolText,         // a text of the tool's fields
        ToolPath,         // the same, separators turned into "/"
        ToolSwitch,       // a flag of the tool's fields set when given
    };
    Kind kind = Kind::None;
    char* UpdateData::*engineText = nullptr;
    int32_t UpdateData::*engineNumber = nullptr;
    bool UpdateData::*engineFlag = nullptr;
    bool flagValue = true;
    const SkarpelChoice* choices = nullptr;
    int message = 0;
    int failure = 0;
    KX_string SkarpelData::*toolText = nullptr;
    bool SkarpelData::*toolFlag = nullptr;

    static constexpr SkarpelOptionTarget engine_text(char* UpdateData::*field) {
        SkarpelOptionTarget target;
        target.kind = Kind::EngineText;
        target.engineText = field;
        return target;
    }
    static constexpr SkarpelOptionTarget engine_directory(char* UpdateData::*field) {
        SkarpelOptionTarget target = engine_text(field);
        target.kind = Kind::EngineDirectory;
        return target;
    }
    static constexpr SkarpelOptionTarget engine_number(int32_t UpdateData::*field) {
        SkarpelOptionTarget target;
        target.kind = Kind::EngineNumber;
        target.engineNumber = field;
        return target;
    }
    static constexpr SkarpelOptionTarget engine_choice(int32_t UpdateData::*field,
                                                       const SkarpelChoice* choices, int message,
                                                       int failure) {
        SkarpelOptionTarget target = engine_number(field);
        target.kind = Kind::EngineChoice;
        target.choices = choices;
        target.message = message;
        target.failure = failure;
        return target;
    }
    static constexpr SkarpelOptionTarget engine_switch(bool UpdateData::*field, bool value) {
        SkarpelOptionTarget target;
        target.kind = Kind::EngineSwitch;
        target.engineFlag = field;
        target.flagValue = value;
        return target;
    }
    static constexpr SkarpelOptionTarget tool_text(KX_string SkarpelData::*field) {
        SkarpelOptionTarget target;
        target.kind = Kind::ToolText;
        target.toolText = field;
        return target;
    }
    static constexpr SkarpelOptionTarget tool_path(KX_string SkarpelData::*field) {
        SkarpelOptionTarget target = tool_text(field);
        target.kind = Kind::ToolPath;
        return target;
    }
    static constexpr SkarpelOptionTarget tool_switch(bool SkarpelData::*field) {
        SkarpelOptionTarget target;
        target.kind = Kind::ToolSwitch;
        target.toolFlag = field;
        return target;
    }
};

// The tool's option rows, in the order of the usage text.
extern const std::span<const OptionRow<SkarpelOptionTarget>> g_SkarpelOptions;
// The first rows exist on the command line only ("config", "quiet", "version", "help").
inline constexpr std::size_t SKARPEL_COMMAND_LINE_ONLY_ROWS = 6;
// The parser tables made from the rows: the command line's, and the configuration file's (its
// tail from the "General" heading on).
const OptionDescTable& SkarpelCmdLineTable();
const CmdLineDescRow* SkarpelConfigFileTable();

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

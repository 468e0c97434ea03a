/*
 * Parses a stored command line against the switches, valued options, extra lines and positional
 * parameters added through the Add functions or the SetDesc tables. SetCmdLine copies the
 * arguments, Parse runs one ParseRun over them, and ParseRun resets every option value and walks
 * the arguments from index 1. It writes each value into its option record, copies parameters into
 * foundParams and appends every message to errorText. The HasFoundOpt, GetParam and GetArgument
 * functions then read those results. Inside a parse, running out of memory is thrown as
 * std::bad_alloc, and KX_guard_no_memory at the entry point turns it into ENOMEM.
 */
#include "options/cmdline_parser.h"

#include <cctype>
#include <cerrno>
#include <new>
#include <string>
#include <string_view>

#include "base/kx_no_memory.h"
#include "options/message_format.h"
#include "options/text_view.h"

// Message formats filled by format_message from the argument list given at each call, in that
// order; INVALID_OPTION_STR supplies its own dash, so callers pass the text after the switch
// character.
const char* const UNKNOWN_LONG_OPTION_STR = "Unknown long option '%s'.";
const char* const UNKNOWN_OPTION_STR = "Unknown option '%s'.";
const char* const INVALID_OPTION_STR = "Invalid option '-%s'.";
const char* const OPTION_REQUIRES_VALUE_STR = "Option '%s' requires a value.";
const char* const OPTION_NOT_REQUIRE_VALUE_STR = "Option '%s' does not require a value.";
const char* const SEPARATOR_EXPECTED_AFTER_OPTION_STR = "Separator expected after the option '%s'.";
const char* const INVALID_NUMERIC_VALUE_FOR_OPTION_STR =
    "'%s' is not a correct numeric value for option '%s'.";
const char* const UNEXPECTED_PARAMETER_STR = "Unexpected parameter '%s'.";
const char* const NO_VALUE_SPECIFIED_FOR_OPTION_STR =
    "The value for the option '%s' must be specified.";
const char* const REQUIRED_PARAMETER_NOT_SPECIFIED_STR =
    "The required parameter '%s' was not specified.";

namespace {

using skarpel::options::format_message;
using skarpel::options::make_text;

// ---------------------------------------------------------------------------------------------
// Name comparison and lookup.

bool names_equal(const CmdLineParser& parser, std::string_view a, std::string_view b) {
    // With the case-sensitive flag the bytes must match exactly; otherwise each byte is folded
    // with tolower on an unsigned char, so "Out" and "out" compare equal.
    if ((parser.flags & CMDLINE_PARSER_FLAG_CASE_SENSITIVE) != 0) return a == b;
    // Different lengths never match; checking this first also lets the loop index both views with
    // the same position.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Returns the index of the first option whose short name matches, so a later duplicate is never
// found. An empty query returns -1, and a non-empty query fails the length test against an empty
// short name, so extra lines are never found here.
int find_short(const CmdLineParser& parser, std::string_view name) {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < parser.options.size(); ++i) {
        if (names_equal(parser, parser.options[i]->shortName.view(), name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// When match_section is false the section is ignored entirely; when true, the option's section
// must also match, and an empty section only matches options with an empty section.
int find_long(const CmdLineParser& parser, std::string_view name, std::string_view section,
              bool match_section) {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < parser.options.size(); ++i) {
        const CmdLineOption& option = *parser.options[i];
        if (names_equal(parser, option.longName.view(), name) &&
            (!match_section || names_equal(parser, option.section.view(), section))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool section_matching(const CmdLineParser& parser) {
    return (parser.flags & CMDLINE_PARSER_FLAG_MATCH_SECTION) != 0;
}

// The option a HasFoundOpt query names: first as a short name, then as a long name without
// a section.
const CmdLineOption* found_option(const CmdLineParser* parser, std::string_view name) {
    // Tries the short name first and then the long name with an empty section. With section
    // matching on, only long options without a section are reachable this way. Options not given
    // in the last parse yield null, so every HasFoundOpt query reports false for them.
    if (parser == nullptr) return nullptr;
    int index = find_short(*parser, name);
    if (index < 0) index = find_long(*parser, name, {}, section_matching(*parser));
    if (index < 0) return nullptr;
    const CmdLineOption* option = parser->options[static_cast<std::size_t>(index)].get();
    return option->hasValue ? option : nullptr;
}

// The section is always compared here, whatever the parser's section-matching flag says.
const CmdLineOption* found_section_option(const CmdLineParser* parser, std::string_view name,
                                          std::string_view section) {
    if (parser == nullptr) return nullptr;
    const int index = find_long(*parser, name, section, true);
    if (index < 0) return nullptr;
    const CmdLineOption* option = parser->options[static_cast<std::size_t>(index)].get();
    return option->hasValue ? option : nullptr;
}

// Throws std::bad_alloc so that a parse can map it to the out-of-memory code.
void add_error(CmdLineParser& parser, const std::string& message) {
    KX_string text;
    // Both a failed text copy and a non-zero ErrorMsgAdd result are thrown as out of memory; the
    // parser here is a reference, so ErrorMsgAdd's null check cannot be the cause.
    if (!make_text(message, &text) || CmdLineParser_ErrorMsgAdd(&parser, text) != 0) {
        throw std::bad_alloc();
    }
}

// ---------------------------------------------------------------------------------------------
// One run of the command-line parse.

bool is_posix_space(char ch) {
    // The fixed set of characters that isspace accepts in the "C" locale, tested directly so the
    // current locale has no effect.
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

std::string_view skip_spaces(std::string_view text) {
    while (!text.empty() && is_posix_space(text.front())) text.remove_prefix(1);
    return text;
}

class ParseRun {
public:
    // State for one parse: go_on_ ends the scan, error_ and help_ choose the result,
    // options_allowed_ turns false after "--", and param_index_ is the next positional parameter
    // to fill. Construct a new run for each parse; it holds only a reference to the parser.
    explicit ParseRun(CmdLineParser& parser) : parser_(parser) {}

    int run() {
        // Clears the previous error text and every option's value before scanning; foundParams and
        // the arguments are left as they were.
        parser_.errorText = KX_EMPTY_STRING;
        CmdLineParser_Reset(&parser_);
        const std::size_t count = parser_.arguments.size();
        // Index 0 is taken as the program name and never parsed; a stopping error ends the loop at
        // the next check.
        for (std::size_t i = 1; i < count && go_on_; ++i) {
            const std::string_view argument = parser_.arguments[i].view();
            // Only the first "--" ends option handling; any later "--" falls into the parameter
            // branch because options_allowed_ is then false.
            if (options_allowed_ && argument == "--") {
                options_allowed_ = false;
            } else if (!options_allowed_ || argument.size() < 2 ||
                       parser_.switchChars.view().find(argument.front()) ==
                           std::string_view::npos) {
                // An argument is a parameter once options have ended, when it is shorter than two
                // characters (a lone "-"), or when it does not start with one of the switch
                // characters. With switch characters "-/", "/x" is an option and "x" is a
                // parameter.
                take_parameter(parser_.arguments[i]);
            } else if (argument.substr(0, 2) == "--") {
                // Only two leading dashes select the long form, whatever the switch characters
                // are; the section comes from the list that runs alongside the arguments.
                long_option(argument.substr(2), section_of(i));
            } else if (!short_option(argument, i)) {
                // The scan stops after a valued short option that has no argument after it. go_on_
                // stays true in that case, so the required checks below still run.
                break;
            }
        }
        // Skipped after a stopping error, so an aborted scan adds no "missing" messages for what
        // was never reached.
        if (go_on_) {
            check_required_options();
            check_required_parameters();
        }
        // Errors win over help: a help switch given together with any error still returns
        // CMDLINE_PARSE_ERROR.
        if (error_) return CMDLINE_PARSE_ERROR;
        return help_ ? CMDLINE_PARSE_HELP : CMDLINE_PARSE_OK;
    }

private:
    // A missing section entry counts as the empty section; SetCmdLine adds one empty entry per
    // argument.
    std::string_view section_of(std::size_t i) const {
        return i < parser_.argumentSections.size() ? parser_.argumentSections[i].view()
                                                    : std::string_view{};
    }

    // A non-stopping failure records the message and marks the parse as failed, but the scan
    // continues so later errors are gathered as well.
    void fail(const char* format, std::initializer_list<std::string_view> args, bool stop) {
        add_error(parser_, format_message(format, args));
        error_ = true;
        if (stop) go_on_ = false;
    }

    void take_parameter(const KX_string& argument) {
        // There is no parameter slot left, and a repeatable slot never runs out because its index
        // does not advance; the extra argument stops the scan.
        if (param_index_ >= parser_.params.size()) {
            fail(UNEXPECTED_PARAMETER_STR, {argument.view()}, true);
            return;
        }
        parser_.foundParams.push_back(argument);
        // A repeatable parameter keeps the index where it is, so every later parameter goes to it.
        // With one repeatable "files", the arguments "a b c" all land in foundParams. Any
        // parameters declared after a repeatable one never receive an argument.
        if ((parser_.params[param_index_]->flags & CMDLINE_FLAG_REPEATABLE) != 0) {
            repeat_taken_ = true;
        } else {
            ++param_index_;
        }
    }

    // `text` is the argument after "--".
    void long_option(std::string_view text, std::string_view section) {
        // The name runs up to the first '=', or is the whole text when there is none. "out=x"
        // gives name "out" and rest "=x". A space before '=' stays in the name, so "out =x" looks
        // up "out ".
        const std::string_view name = text.substr(0, text.find('='));
        // Text such as "--=v" has no name; this is reported, but the scan goes on.
        if (name.empty()) {
            fail(INVALID_OPTION_STR, {text}, false);
            return;
        }
        if (!parser_.longOptionsEnabled) {
            const std::string dashed = "--" + std::string(name);
            // With long options disabled, the name is reported as unknown with its dashes
            // restored, for example "--out".
            fail(UNKNOWN_OPTION_STR, {dashed}, true);
            return;
        }
        const int index = find_long(parser_, name, section, section_matching(parser_));
        if (index < 0) {
            // An unknown option is skipped when the program asked for that; errors gathered
            // before it still count.
            if (!parser_.allowUnknownOptions) fail(UNKNOWN_LONG_OPTION_STR, {name}, true);
            return;
        }
        // The rest is empty or starts with '='.
        handle_value_part(*parser_.options[static_cast<std::size_t>(index)], name,
                          text.substr(name.size()));
    }

    // False when the scan must end (a valued option without its value at the end).
    bool short_option(std::string_view argument, std::size_t& i) {
        // A short option is exactly one character after the switch character. "-ab" is rejected
        // whole: there is no bundling and no attached value.
        if (argument.size() != 2) {
            fail(INVALID_OPTION_STR, {argument.substr(1)}, true);
            return true;
        }
        const std::string_view name = argument.substr(1);
        const int index = find_short(parser_, name);
        if (index < 0) {
            if (!parser_.allowUnknownOptions) fail(UNKNOWN_OPTION_STR, {name}, true);
            return true;
        }
        CmdLineOption& option = *parser_.options[static_cast<std::size_t>(index)];
        if (option.kind != CMDLINE_KIND_OPTION) {
            handle_value_part(option, name, {});
            return true;
        }
        // A valued short option always consumes the next argument, even one that starts with a
        // switch character, so "-o -x" stores "-x". At the end of the list the value is missing
        // and the scan must end.
        if (i + 1 >= parser_.arguments.size()) {
            fail(OPTION_REQUIRES_VALUE_STR, {name}, false);
            return false;
        }
        ++i;
        // The next argument is stored as it is; unlike the long form, no spaces are skipped.
        store(option, name, parser_.arguments[i]);
        return true;
    }

    // The part after a long option's name (empty or starting with "="), or empty for a switch.
    void handle_value_part(CmdLineOption& option, std::string_view name, std::string_view rest) {
        rest = skip_spaces(rest);
        const bool valued = option.kind == CMDLINE_KIND_OPTION;
        if (!rest.empty() && rest.front() == '=') {
            // "--verbose=1" on a switch is an error, but the scan continues.
            if (!valued) {
                fail(OPTION_NOT_REQUIRE_VALUE_STR, {name}, false);
                return;
            }
            KX_string value;
            // Spaces after '=' are dropped and trailing ones are kept, so "--out=  a " stores "a
            // ".
            if (!make_text(skip_spaces(rest.substr(1)), &value)) throw std::bad_alloc();
            store(option, name, value);
        } else if (valued) {
            // A long option's value must be joined with "="; it is never the next argument.
            fail(OPTION_REQUIRES_VALUE_STR, {name}, true);
        } else {
            // Switches carry no text; store only marks them as found.
            store(option, name, KX_EMPTY_STRING);
        }
    }

    void store(CmdLineOption& option, std::string_view name, const KX_string& value) {
        // A switch given twice is simply found again. A help switch makes a successful parse
        // return CMDLINE_PARSE_HELP.
        if (option.kind != CMDLINE_KIND_OPTION) {
            option.hasValue = true;
            if ((option.flags & CMDLINE_FLAG_HELP) != 0) help_ = true;
            return;
        }
        switch (option.type) {
            case CMDLINE_TYPE_STRARRAY:
                // An empty value, as in "--list=" or an empty next argument, is refused for lists
                // and texts alike. Each accepted occurrence appends to the list.
                if (value.empty()) return fail(OPTION_REQUIRES_VALUE_STR, {name}, true);
                if (CmdLineOption_SetArrayStrVal(&option, value) != 0) throw std::bad_alloc();
                return;
            case CMDLINE_TYPE_LONG:
            case CMDLINE_TYPE_INT64:
            case CMDLINE_TYPE_UINT64:
            case CMDLINE_TYPE_BOOL:
                return store_number(option, name, value);
            default:
                // The default branch handles CMDLINE_TYPE_STRING and any other type that reaches
                // it. Each occurrence replaces the earlier text.
                if (value.empty()) return fail(OPTION_REQUIRES_VALUE_STR, {name}, true);
                CmdLineOption_SetStringVal(&option, value);
                return;
        }
    }

    void store_number(CmdLineOption& option, std::string_view name, const KX_string& value) {
        int64_t number = 0;
        // Decimal only; the value counts as converted just when the helper returns 0. Nothing is
        // stored when the value is not accepted.
        const bool converted = KX_string_to_int64_base(value, &number, nullptr, 10) == 0;
        bool accepted = converted;
        switch (option.type) {
            case CMDLINE_TYPE_LONG:
                // Both 32-bit extremes are refused.
                accepted = converted && number >= -2147483647 && number <= 2147483646;
                if (accepted) CmdLineOption_SetLongVal(&option, static_cast<int32_t>(number));
                break;
            case CMDLINE_TYPE_INT64:
                if (accepted) CmdLineOption_SetInt64Val(&option, number);
                break;
            case CMDLINE_TYPE_UINT64:
                // Unsigned values share int64Val, so the largest accepted value is the int64_t
                // maximum; "-1" is refused.
                accepted = converted && number >= 0;
                if (accepted) CmdLineOption_SetInt64Val(&option, number);
                break;
            default:  // CMDLINE_TYPE_BOOL
                // Only the numbers 0 and 1 are accepted; words such as "true" fail the conversion.
                accepted = converted && (number == 0 || number == 1);
                if (accepted) CmdLineOption_SetBoolVal(&option, number == 1);
                break;
        }
        // The message shows the value first and then the option name, and the error stops the
        // scan.
        if (!accepted) fail(INVALID_NUMERIC_VALUE_FOR_OPTION_STR, {value.view(), name}, true);
    }

    // Reports each required option that was not given. It is named by its long name when it has
    // one and long options are enabled or it has no short name. For short "o" and long "out" with
    // long options disabled, the message names "o".
    void check_required_options() {
        for (const auto& option : parser_.options) {
            if ((option->flags & CMDLINE_FLAG_REQUIRED) == 0 || option->hasValue) continue;
            const bool by_long = !option->longName.empty() &&
                                 (parser_.longOptionsEnabled || option->shortName.empty());
            const KX_string& name = by_long ? option->longName : option->shortName;
            fail(NO_VALUE_SPECIFIED_FOR_OPTION_STR, {name.view()}, false);
        }
    }

    // Parameters before param_index_ have already received a value. Optional ones are skipped. A
    // repeatable last parameter counts as given once it has taken at least one argument; because
    // its index never advances, the loop always reaches it.
    void check_required_parameters() {
        const std::size_t count = parser_.params.size();
        for (std::size_t i = param_index_; i < count; ++i) {
            const CmdLineParam& param = *parser_.params[i];
            if ((param.flags & CMDLINE_FLAG_OPTIONAL) != 0) continue;
            if (i + 1 == count && (param.flags & CMDLINE_FLAG_REPEATABLE) != 0 && repeat_taken_) {
                continue;
            }
            fail(REQUIRED_PARAMETER_NOT_SPECIFIED_STR, {param.name.view()}, false);
        }
    }

    CmdLineParser& parser_;
    bool go_on_ = true;
    bool error_ = false;
    bool help_ = false;
    bool options_allowed_ = true;
    bool repeat_taken_ = false;
    std::size_t param_index_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Adding entries.

int add_option_entry(CmdLineParser* parser, int kind, const KX_string& shortName,
                     const KX_string& longName, const KX_string& help, const KX_string& section,
                     int type, int flags) {
    // The record is built before it is stored. If push_back throws, the local owning pointer still
    // frees it and the guard returns ENOMEM.
    if (parser == nullptr) return EINVAL;
    CmdLineOption_ptr option;
    const int rc = CmdLineOption_Constructor(&option, kind, shortName, longName, help, section,
                                             type, flags);
    if (rc != 0) return rc;
    return KX_guard_no_memory(ENOMEM, [&] {
        parser->options.push_back(std::move(option));
        return 0;
    });
}

// Adds one description entry of any kind.
int add_entry(CmdLineParser* parser, int kind, const KX_string& shortName,
              const KX_string& longName, const KX_string& help, int type, int flags,
              const KX_string& section) {
    // For a parameter the help text is its name. Sections are dropped for parameters and extra
    // lines. CMDLINE_KIND_END and unknown kinds give EINVAL.
    switch (kind) {
        case CMDLINE_KIND_SWITCH:
            return CmdLineParser_AddSwitch(parser, shortName, longName, help, section, flags);
        case CMDLINE_KIND_OPTION:
            return CmdLineParser_AddOption(parser, shortName, longName, help, section, type, flags);
        case CMDLINE_KIND_PARAM:
            return CmdLineParser_AddParam(parser, help, type, flags);
        case CMDLINE_KIND_EXTRA_LINE:
            return CmdLineParser_AddExtraLine(parser, help);
        default:
            return EINVAL;
    }
}

// A text from a table string; false when memory runs out.
bool table_text(const char* cstr, KX_string* out) {
    // A null table string becomes an empty text rather than an error.
    return make_text(cstr != nullptr ? std::string_view(cstr) : std::string_view{}, out);
}

KX_string nth(const std::vector<KX_string>& list, int index) {
    // Negative or too-large indexes return a default KX_string instead of failing.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return KX_string();
    return list[static_cast<std::size_t>(index)];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Record management.

int CmdLineParser::parse() {
    return CmdLineParser_Parse(this);
}

// Drops every text and container; options and parameters are freed through their owning pointers.
// Flags and booleans keep their values, so InitConstructor sets them again after calling this.
void CmdLineParser::release() noexcept {
    switchChars = KX_EMPTY_STRING;
    logo = KX_EMPTY_STRING;
    errorText = KX_EMPTY_STRING;
    arguments.clear();
    argumentSections.clear();
    options.clear();
    params.clear();
    foundParams.clear();
}

int CmdLineParser_InitConstructor(CmdLineParser* parser) {
    if (parser == nullptr) return EINVAL;
    // Releasing first lets a record that was already filled be initialised again without keeping
    // old entries.
    parser->release();
    parser->switchChars = KX_string::from("-");
    // An empty result from copying "-" is taken to mean the allocation failed.
    if (parser->switchChars.empty()) return ENOMEM;
    parser->longOptionsEnabled = true;
    parser->flags = CMDLINE_PARSER_DEFAULT_FLAGS;
    parser->allowUnknownOptions = false;
    return 0;
}

int CmdLineParser_Constructor(CmdLineParser_ptr* out) {
    if (out == nullptr) return EINVAL;
    // *out is assigned only after initialisation succeeds, so it keeps its old value on any
    // failure.
    return KX_guard_no_memory(ENOMEM, [&] {
        auto parser = std::make_unique<CmdLineParser>();
        const int rc = CmdLineParser_InitConstructor(parser.get());
        if (rc != 0) return rc;
        *out = std::move(parser);
        return 0;
    });
}

void CmdLineParser_Destructor(CmdLineParser* parser) {
    // Only the contents are released; the record itself stays with its owner.
    if (parser != nullptr) parser->release();
}

// ---------------------------------------------------------------------------------------------
// Settings.

int CmdLineParser_SetSwitchChars(CmdLineParser* parser, const KX_string& switchChars) {
    // A null text is refused, but an empty one is accepted; with no switch characters every
    // argument is then treated as a parameter.
    if (parser == nullptr || switchChars.is_null()) return EINVAL;
    parser->switchChars = switchChars;
    return 0;
}

void CmdLineParser_EnableLongOptions(CmdLineParser* parser, bool enable) {
    if (parser != nullptr) parser->longOptionsEnabled = enable;
}

bool CmdLineParser_AreLongOptionsEnabled(const CmdLineParser* parser) {
    return parser != nullptr && parser->longOptionsEnabled;
}

void CmdLineParser_AllowUnknownOptions(CmdLineParser* parser) {
    // This only turns the setting on; InitConstructor is what sets it back to false.
    if (parser != nullptr) parser->allowUnknownOptions = true;
}

void CmdLineParser_FlagAdd(CmdLineParser* parser, int flags) {
    if (parser != nullptr) parser->flags |= flags;
}

void CmdLineParser_FlagClear(CmdLineParser* parser, int flags) {
    if (parser != nullptr) parser->flags &= ~flags;
}

int CmdLineParser_SetLogo(CmdLineParser* parser, const KX_string& logo) {
    if (parser == nullptr || logo.is_null()) return EINVAL;
    parser->logo = logo;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Description.

int CmdLineParser_AddSwitch(CmdLineParser* parser, const KX_string& shortName,
                            const KX_string& longName, const KX_string& help,
                            const KX_string& section, int flags) {
    return add_option_entry(parser, CMDLINE_KIND_SWITCH, shortName, longName, help, section,
                            CMDLINE_TYPE_NONE, flags);
}

int CmdLineParser_AddOption(CmdLineParser* parser, const KX_string& shortName,
                            const KX_string& longName, const KX_string& help,
                            const KX_string& section, int type, int flags) {
    return add_option_entry(parser, CMDLINE_KIND_OPTION, shortName, longName, help, section, type,
                            flags);
}

int CmdLineParser_AddParam(CmdLineParser* parser, const KX_string& name, int type, int flags) {
    if (parser == nullptr) return EINVAL;
    CmdLineParam_ptr param;
    const int rc = CmdLineParam_Constructor(&param, name, type, flags);
    if (rc != 0) return rc;
    return KX_guard_no_memory(ENOMEM, [&] {
        parser->params.push_back(std::move(param));
        return 0;
    });
}

int CmdLineParser_AddExtraLine(CmdLineParser* parser, const KX_string& text) {
    // An extra line is stored as an option with empty names, so neither short nor long lookups can
    // match it.
    return add_option_entry(parser, CMDLINE_KIND_EXTRA_LINE, KX_EMPTY_STRING, KX_EMPTY_STRING, text,
                            KX_EMPTY_STRING, CMDLINE_TYPE_NONE, 0);
}

int CmdLineParser_SetDesc2(CmdLineParser* parser, const CmdLineDescRow* table) {
    if (parser == nullptr || table == nullptr) return EINVAL;
    int rc = 0;
    // The table must end with a CMDLINE_KIND_END row. A row whose texts cannot be copied is
    // skipped and later rows are still added; the code returned is that of the last row handled.
    for (const CmdLineDescRow* row = table; row->kind != CMDLINE_KIND_END; ++row) {
        KX_string short_name;
        KX_string long_name;
        KX_string help;
        KX_string section;
        if (!table_text(row->shortName, &short_name) || !table_text(row->longName, &long_name) ||
            !table_text(row->help, &help) || !table_text(row->section, &section)) {
            rc = ENOMEM;
            continue;
        }
        rc = add_entry(parser, static_cast<int>(row->kind), short_name, long_name, help,
                       static_cast<int>(row->type), static_cast<int>(row->flags), section);
    }
    return rc;
}

int CmdLineParser_SetDesc(CmdLineParser* parser, const KX_dynarray* entries) {
    if (parser == nullptr || entries == nullptr) return EINVAL;
    // Stops at the first CMDLINE_KIND_END entry or at the end of the array. A null item or a
    // failed entry returns at once, and the entries added before it stay.
    const int32_t count = KX_dynarray_count_get(entries);
    for (int32_t i = 0; i < count; ++i) {
        const auto* entry = static_cast<const CmdLineEntryDesc*>(
            KX_dynarray_item_get(entries, static_cast<uint32_t>(i)));
        if (entry == nullptr) return EINVAL;
        if (entry->kind == CMDLINE_KIND_END) return 0;
        const int rc = add_entry(parser, entry->kind, entry->shortName, entry->longName,
                                 entry->help, entry->type, entry->flags, entry->section);
        if (rc != 0) return rc;
    }
    return 0;
}

int CmdLineParser_SetCmdLine(CmdLineParser* parser, int argc, const char* const* argv) {
    // argc 0 with a null argv is accepted and adds nothing.
    if (parser == nullptr || argc < 0 || (argc > 0 && argv == nullptr)) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        // Arguments are appended to any already stored; FullReset clears them first. On failure,
        // the arguments copied so far stay stored. Each one gets an empty section.
        for (int i = 0; i < argc; ++i) {
            KX_string argument;
            if (!table_text(argv[i], &argument)) return ENOMEM;
            parser->arguments.push_back(std::move(argument));
            parser->argumentSections.emplace_back();
        }
        return 0;
    });
}

// ---------------------------------------------------------------------------------------------
// Parsing.

int CmdLineParser_Parse(CmdLineParser* parser) {
    if (parser == nullptr) return EINVAL;
    // Returns CMDLINE_PARSE_OK, CMDLINE_PARSE_HELP or CMDLINE_PARSE_ERROR, EINVAL for a null
    // parser, and ENOMEM whenever memory runs out during the run.
    return KX_guard_no_memory(ENOMEM, [&] { return ParseRun(*parser).run(); });
}

int ParseLongOption(CmdLineParser* parser, const KX_string& text, int* index, bool* failed,
                    const KX_string& section) {
    if (parser == nullptr || index == nullptr || failed == nullptr) return EINVAL;
    // Splits the name at the first '=' as long_option does, but only looks the option up and
    // stores nothing. *failed is only ever set to true, so the caller must clear it first.
    const std::string_view name = text.view().substr(0, text.view().find('='));
    *index = -1;
    if (name.empty()) {
        *failed = true;
        // Only an empty name records a message; disabled long options and unknown names set
        // *failed without one.
        return KX_guard_no_memory(ENOMEM, [&] {
            add_error(*parser, format_message(INVALID_OPTION_STR, {text.view()}));
            return 0;
        });
    }
    if (!parser->longOptionsEnabled) {
        *failed = true;
        return 0;
    }
    *index = find_long(*parser, name, section.view(), section_matching(*parser));
    if (*index < 0) *failed = true;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Lookups.

int CmdLineParser_FindOption(const CmdLineParser* parser, const KX_string& shortName) {
    return parser != nullptr ? find_short(*parser, shortName.view()) : -1;
}

int CmdLineParser_FindOptionByLongName(const CmdLineParser* parser, const KX_string& longName,
                                       const KX_string& section) {
    if (parser == nullptr) return -1;
    return find_long(*parser, longName.view(), section.view(), section_matching(*parser));
}

bool CmdLineParser_FindSection(const CmdLineParser* parser, const KX_string& section) {
    // An empty section is never reported. Otherwise any option whose section matches under the
    // parser's case rule makes this true.
    if (parser == nullptr || section.empty()) return false;
    for (const auto& option : parser->options) {
        if (names_equal(*parser, option->section.view(), section.view())) return true;
    }
    return false;
}

bool CmdLineParser_HasFoundOpt(const CmdLineParser* parser, const KX_string& name) {
    return found_option(parser, name.view()) != nullptr;
}

bool CmdLineParser_HasFoundOptStr(const CmdLineParser* parser, const KX_string& name,
                                  KX_string* out) {
    if (out == nullptr) return false;
    const CmdLineOption* option = found_option(parser, name.view());
    if (option == nullptr) return false;
    *out = option->stringVal;
    return true;
}

bool CmdLineParser_HasFoundOptArrayStr(const CmdLineParser* parser, const KX_string& name,
                                       KX_strarray** out) {
    if (out == nullptr) return false;
    const CmdLineOption* option = found_option(parser, name.view());
    if (option == nullptr) return false;
    *out = option->arrayStrVal.get();
    return true;
}

bool CmdLineParser_HasFoundOptLong(const CmdLineParser* parser, const KX_string& name,
                                   int32_t* out) {
    if (out == nullptr) return false;
    const CmdLineOption* option = found_option(parser, name.view());
    // The stored field is returned whatever the option's type, so the value means something only
    // for an option of the matching type.
    if (option == nullptr) return false;
    *out = option->longVal;
    return true;
}

bool CmdLineParser_HasFoundOptInt64(const CmdLineParser* parser, const KX_string& name,
                                    int64_t* out) {
    if (out == nullptr) return false;
    const CmdLineOption* option = found_option(parser, name.view());
    if (option == nullptr) return false;
    *out = option->int64Val;
    return true;
}

bool CmdLineParser_HasFoundOptBool(const CmdLineParser* parser, const KX_string& name, bool* out) {
    if (out == nullptr) return false;
    const CmdLineOption* option = found_option(parser, name.view());
    if (option == nullptr) return false;
    *out = option->boolVal;
    return true;
}

bool CmdLineParser_HasFoundOptSectionStr(const CmdLineParser* parser, const KX_string& name,
                                         const KX_string& section, KX_string* out) {
    if (out == nullptr) return false;
    const CmdLineOption* option = found_section_option(parser, name.view(), section.view());
    if (option == nullptr) return false;
    *out = option->stringVal;
    return true;
}

// The twins run the same lookups on NUL-terminated names.
namespace {
KX_string name_text(const char* name) {
    return KX_string_from_cstr(name);
}
}  // namespace

bool CmdLineParser_HasFoundOpt2(const CmdLineParser* parser, const char* name) {
    // The C string is looked up directly as a view, without making a text first.
    return name != nullptr && found_option(parser, name) != nullptr;
}

bool CmdLineParser_HasFoundOptStr2(const CmdLineParser* parser, const char* name, KX_string* out) {
    return name != nullptr && CmdLineParser_HasFoundOptStr(parser, name_text(name), out);
}

bool CmdLineParser_HasFoundOptArrayStr2(const CmdLineParser* parser, const char* name,
                                        KX_strarray** out) {
    return name != nullptr && CmdLineParser_HasFoundOptArrayStr(parser, name_text(name), out);
}

bool CmdLineParser_HasFoundOptLong2(const CmdLineParser* parser, const char* name, int32_t* out) {
    return name != nullptr && CmdLineParser_HasFoundOptLong(parser, name_text(name), out);
}

bool CmdLineParser_HasFoundOptInt642(const CmdLineParser* parser, const char* name,
                                     int64_t* out) {
    return name != nullptr && CmdLineParser_HasFoundOptInt64(parser, name_text(name), out);
}

bool CmdLineParser_HasFoundOptBool2(const CmdLineParser* parser, const char* name, bool* out) {
    return name != nullptr && CmdLineParser_HasFoundOptBool(parser, name_text(name), out);
}

bool CmdLineParser_HasFoundOptSectionStr2(const CmdLineParser* parser, const char* name,
                                          const char* section, KX_string* out) {
    // Null name, section or output gives false before any lookup.
    if (name == nullptr || section == nullptr || out == nullptr) return false;
    const CmdLineOption* option = found_section_option(parser, name, section);
    if (option == nullptr) return false;
    *out = option->stringVal;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Results.

int CmdLineParser_GetParamCount(const CmdLineParser* parser) {
    return parser != nullptr ? static_cast<int>(parser->foundParams.size()) : 0;
}

KX_string CmdLineParser_GetParam(const CmdLineParser* parser, int index) {
    // A copy of the collected parameter; out-of-range indexes give a default text.
    return parser != nullptr ? nth(parser->foundParams, index) : KX_string();
}

int CmdLineParser_GetArgumentsCount(const CmdLineParser* parser) {
    return parser != nullptr ? static_cast<int>(parser->arguments.size()) : 0;
}

KX_string CmdLineParser_GetArgument(const CmdLineParser* parser, int index) {
    return parser != nullptr ? nth(parser->arguments, index) : KX_string();
}

void CmdLineParser_Reset(CmdLineParser* parser) {
    if (parser == nullptr) return;
    // Only option values are reset; arguments and collected parameters stay. Parse calls this
    // before every scan.
    for (const auto& option : parser->options) CmdLineOption_ResetValue(option.get());
}

void CmdLineParser_FullReset(CmdLineParser* parser) {
    if (parser == nullptr) return;
    CmdLineParser_Reset(parser);
    // Also drops the arguments, their sections and the collected parameters, so the next
    // SetCmdLine starts from an empty list; the options and parameter descriptions stay.
    parser->arguments.clear();
    parser->argumentSections.clear();
    parser->foundParams.clear();
}

int CmdLineParser_ErrorMsgAdd(CmdLineParser* parser, const KX_string& message) {
    if (parser == nullptr) return EINVAL;
    // An empty message appends nothing, but the end-of-line check still runs.
    if (!message.empty() && !KX_string_append(&parser->errorText, message)) return ENOMEM;
    return CmdLineParser_CheckErrorMessageEOL(parser);
}

int CmdLineParser_CheckErrorMessageEOL(CmdLineParser* parser) {
    if (parser == nullptr) return EINVAL;
    const std::string_view text = parser->errorText.view();
    // With CMDLINE_PARSER_FLAG_ERROR_EOL set, a newline is added unless the text is empty or
    // already ends with one, so each message from add_error ends its own line.
    if ((parser->flags & CMDLINE_PARSER_FLAG_ERROR_EOL) == 0 || text.empty() ||
        text.back() == '\n') {
        return 0;
    }
    return KX_string_append_cstr(&parser->errorText, "\n") ? 0 : ENOMEM;
}

void CmdLineParser_PrintParseError(const CmdLineParser* parser, CmdLineParser_PrintFunc print) {
    if (parser == nullptr || print == nullptr || parser->errorText.empty()) return;
    // The error text is passed as the argument to "%s", so '%' characters inside it are printed as
    // they are.
    print("%s", parser->errorText.c_str());
}

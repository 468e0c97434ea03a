// One list of option rows describes a program's options once: the description table the parsers
// are built from and the code that copies the parsed values into a settings record both come from
// it, so an option's name, older spellings and field are written in one place.
//
// A row is (kind, short name, name, help, type, flags, older spellings, target). `Target` belongs
// to the owner of the record and says where the row's value goes; the options library only carries
// it. The engine's rows (engine/update_option_rows.h) use UpdateOptionTarget, which names a field
// of UpdateData and how its value is treated.
//
// A second table, such as the bundle tool's, is a second array of rows:
//
//   constexpr OptionRow<ToolTarget> kToolRows[] = {
//       {CMDLINE_KIND_OPTION, "l", "log", "Log file", CMDLINE_TYPE_STRING, 0, {"log-file"},
//        ToolTarget::text(&SkarpelData::logFile)},
//       ...};
//   static const OptionDescTable kToolTable(kToolRows);  // kToolTable.rows() for UpdateParserInit
//
// Its targets may wrap UpdateOptionTarget for the UpdateData fields it sets and hand those to
// UpdateOptionStore; for each row it decides which parser and which spelling to read, using
// OptionRowFoundName for "the name, else its older spellings" within one parser.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "options/cmdline_parser.h"

template <typename Target>
struct OptionRow {
    intptr_t kind;  // CMDLINE_KIND_SWITCH, _OPTION or _EXTRA_LINE
    const char* shortName;
    const char* name;
    const char* help;  // an extra line's text
    intptr_t type;     // CMDLINE_TYPE_*
    intptr_t flags;    // CMDLINE_FLAG_*
    // Older spellings, in the order they are looked at: accepted like the name, not listed in the
    // usage text.
    std::array<const char*, 2> oldNames;
    Target target;
};

// Short names for writing rows; a file of rows says `using namespace option_row;`.
namespace option_row {
inline constexpr intptr_t kSwitch = CMDLINE_KIND_SWITCH;
inline constexpr intptr_t kOption = CMDLINE_KIND_OPTION;
inline constexpr intptr_t kLine = CMDLINE_KIND_EXTRA_LINE;
inline constexpr intptr_t kText = CMDLINE_TYPE_STRING;
inline constexpr intptr_t kList = CMDLINE_TYPE_STRARRAY;
inline constexpr intptr_t kInteger = CMDLINE_TYPE_LONG;
inline constexpr intptr_t kNone = CMDLINE_TYPE_NONE;
inline constexpr intptr_t kHidden = CMDLINE_FLAG_HIDDEN;
inline constexpr intptr_t kHelp = CMDLINE_FLAG_HELP;
}  // namespace option_row

// The description table of a list of rows: each row followed by a hidden row for each older
// spelling (help: the row's help and " (compat)"), ended by a row of kind CMDLINE_KIND_END.
class OptionDescTable {
  public:
    template <typename Target, std::size_t N>
    explicit OptionDescTable(const OptionRow<Target> (&rows)[N]) {
        for (const OptionRow<Target>& row : rows) {
            add(row.kind, row.shortName, row.name, row.help, row.type, row.flags);
            for (const char* old : row.oldNames) {
                if (old == nullptr) continue;
                const std::string& help = helps_.emplace_back(std::string(row.help) + " (compat)");
                add(row.kind, "", old, help.c_str(), row.type, row.flags | CMDLINE_FLAG_HIDDEN);
            }
        }
        add(CMDLINE_KIND_END, "", "", "", CMDLINE_TYPE_NONE, 0);
    }
    OptionDescTable(const OptionDescTable&) = delete;
    OptionDescTable& operator=(const OptionDescTable&) = delete;

    const CmdLineDescRow* rows() const noexcept { return rows_.data(); }
    std::size_t size() const noexcept { return rows_.size(); }

  private:
    void add(intptr_t kind, const char* shortName, const char* name, const char* help,
             intptr_t type, intptr_t flags) {
        rows_.push_back({kind, shortName, name, help, type, flags, nullptr});
    }

    std::deque<std::string> helps_;  // a deque keeps the texts where they are while it grows
    std::vector<CmdLineDescRow> rows_;
};

// The spelling of `row` that has a value in `parser`: its name, else its older spellings in turn;
// nullptr when none has.
template <typename Target>
const char* OptionRowFoundName(const CmdLineParser* parser, const OptionRow<Target>& row) {
    if (CmdLineParser_HasFoundOpt2(parser, row.name)) return row.name;
    for (const char* old : row.oldNames) {
        if (old != nullptr && CmdLineParser_HasFoundOpt2(parser, old)) return old;
    }
    return nullptr;
}

// The engine's options as one list of rows (see options/option_rows.h): each row names its option,
// older spellings and the UpdateData field it fills. The parsers' description table and
// UpdateParserFillUpdateData are both made from this list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/update_records.h"
#include "options/cmdline_parser.h"
#include "options/option_rows.h"

// How a row's value is put into its field.
enum class UpdateOptionStore {
    none,    // the row has no field of its own (usage lines, "help", "version", the pair lists)
    text,    // tchar copy of the value
    path,    // as text, separators turned into "/", one trailing "/" removed
    file,    // as text, separators turned into "/"
    number,  // 32-bit integer
    on,      // a switch that sets the flag
    off,     // a switch that clears the flag
    choice,  // one of the named values, compared without regard to case; else the row's error
};

struct UpdateOptionChoice {
    const char* name;
    int32_t value;
};

struct UpdateOptionTarget {
    UpdateOptionStore store = UpdateOptionStore::none;
    char* UpdateData::*text = nullptr;
    int32_t UpdateData::*number = nullptr;
    bool UpdateData::*flag = nullptr;
    std::span<const UpdateOptionChoice> choices = {};
    int unknownChoice = 0;  // the result for a value that is not one of `choices`

    static constexpr UpdateOptionTarget Text(char* UpdateData::*field, UpdateOptionStore store) {
        return {store, field, nullptr, nullptr, {}, 0};
    }
    static constexpr UpdateOptionTarget Number(int32_t UpdateData::*field) {
        return {UpdateOptionStore::number, nullptr, field, nullptr, {}, 0};
    }
    static constexpr UpdateOptionTarget Flag(bool UpdateData::*field, bool value) {
        return {
            value ? UpdateOptionStore::on : UpdateOptionStore::off, nullptr, nullptr, field, {}, 0};
    }
    static constexpr UpdateOptionTarget Choice(int32_t UpdateData::*field,
                                               std::span<const UpdateOptionChoice> choices,
                                               int unknown) {
        return {UpdateOptionStore::choice, nullptr, field, nullptr, choices, unknown};
    }
};

using UpdateOptionRow = OptionRow<UpdateOptionTarget>;

// The engine's rows, in usage order.
std::span<const UpdateOptionRow> UpdateEngineOptionRows();

// Stores the value that `name` has in `parser` into the row target's field of `data`. 0 when the
// option has no value there or it was stored; 557 without memory; the target's error for an
// unknown choice (the field keeps its value).
int UpdateOptionStoreValue(const UpdateOptionTarget& target, const CmdLineParser* parser,
                           const char* name, UpdateData* data);

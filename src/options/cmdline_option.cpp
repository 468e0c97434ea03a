/*
 * Builds and copies the records of the command-line option tables: options that carry a typed
 * value, positional parameters, and entry descriptions made from C strings. Each record type has
 * an in-place initialiser, a Constructor that uses construct_into to allocate a default record and
 * run that initialiser, a Destructor that empties the strings, and for options and parameters a
 * MakeCopy built on the Constructor. Option values are set through the setters, each of which
 * marks hasValue; getters and setters accept null and then give zero, false, empty, null or
 * EINVAL. ResetValue clears the string and array values and hasValue but leaves the numeric and
 * boolean fields.
 */
#include "options/cmdline_option.h"

#include <cerrno>
#include <memory>
#include <utility>

#include "base/kx_no_memory.h"

namespace {

// Allocates a default record, fills it with `init` and hands it to *out; *out stays as it was
// when either step fails.
template <class Record, class Init>
int construct_into(std::unique_ptr<Record>* out, Init&& init) {
    // A null destination is EINVAL; a failed allocation yields a null record, reported as ENOMEM;
    // if init fails, the new record is destroyed with the local unique_ptr.
    if (out == nullptr) return EINVAL;
    auto record = KX_guard_no_memory(std::unique_ptr<Record>(),
                                     [] { return std::make_unique<Record>(); });
    if (record == nullptr) return ENOMEM;
    if (const int rc = init(record.get()); rc != 0) return rc;
    *out = std::move(record);
    return 0;
}

}  // namespace

int CmdLineOption_InitConstructor(CmdLineOption* option, int kind, const KX_string& shortName,
                                  const KX_string& longName, const KX_string& help,
                                  const KX_string& section, int type, int flags) {
    // The type must lie in 0..CMDLINE_TYPE_MAX; only the string-array type gets an array, made
    // before any field is written, so an allocation failure leaves the option unchanged.
    if (option == nullptr || type < 0 || type > CMDLINE_TYPE_MAX) return EINVAL;
    KX_strarray_ptr list;
    if (type == CMDLINE_TYPE_STRARRAY) {
        list.reset(KX_strarray_make(0));
        if (list == nullptr) return ENOMEM;
    }
    option->kind = kind;
    option->shortName = shortName;
    option->longName = longName;
    option->help = help;
    option->section = section;
    option->type = type;
    option->flags = flags;
    // Every value field is reset, so initialising a used option discards its old value.
    option->hasValue = false;
    option->longVal = 0;
    option->int64Val = 0;
    option->boolVal = false;
    option->stringVal = KX_EMPTY_STRING;
    option->arrayStrVal = std::move(list);
    return 0;
}

int CmdLineOption_Constructor(CmdLineOption_ptr* out, int kind, const KX_string& shortName,
                              const KX_string& longName, const KX_string& help,
                              const KX_string& section, int type, int flags) {
    return construct_into(out, [&](CmdLineOption* option) {
        return CmdLineOption_InitConstructor(option, kind, shortName, longName, help, section,
                                             type, flags);
    });
}

void CmdLineOption_Destructor(CmdLineOption* option) {
    // Null is ignored; the scalar fields keep their values, only the texts and the array are
    // released and hasValue is cleared.
    if (option == nullptr) return;
    option->shortName = KX_EMPTY_STRING;
    option->longName = KX_EMPTY_STRING;
    option->help = KX_EMPTY_STRING;
    option->section = KX_EMPTY_STRING;
    option->stringVal = KX_EMPTY_STRING;
    option->arrayStrVal.reset();
    option->hasValue = false;
}

// Null when the source is null or any allocation fails; value fields are copied only when the
// source has a value, otherwise the copy keeps the defaults set by InitConstructor.
CmdLineOption_ptr CmdLineOption_MakeCopy(const CmdLineOption* source) {
    if (source == nullptr) return nullptr;
    CmdLineOption_ptr copy;
    if (CmdLineOption_Constructor(&copy, source->kind, source->shortName, source->longName,
                                  source->help, source->section, source->type,
                                  source->flags) != 0) {
        return nullptr;
    }
    if (source->hasValue) {
        copy->hasValue = true;
        copy->longVal = source->longVal;
        copy->int64Val = source->int64Val;
        copy->boolVal = source->boolVal;
        copy->stringVal = source->stringVal;
        // The array exists only for the string-array type, so source and copy both have one or
        // neither; its entries are copied only then.
        if (source->arrayStrVal != nullptr && copy->arrayStrVal != nullptr &&
            !KX_dynarray_copy(copy->arrayStrVal.get(), source->arrayStrVal.get())) {
            return nullptr;
        }
    }
    return copy;
}

// The getters return the stored field even when hasValue is false, and 0, false or an empty value
// for a null option.
int32_t CmdLineOption_GetLongVal(const CmdLineOption* option) {
    return option != nullptr ? option->longVal : 0;
}

int64_t CmdLineOption_GetInt64Val(const CmdLineOption* option) {
    return option != nullptr ? option->int64Val : 0;
}

bool CmdLineOption_GetBoolVal(const CmdLineOption* option) {
    return option != nullptr && option->boolVal;
}

KX_string CmdLineOption_GetStringVal(const CmdLineOption* option) {
    return option != nullptr ? option->stringVal : KX_string();
}

// Null for a null option or for any option whose type is not the string-array type.
KX_strarray* CmdLineOption_GetArrayStrVal(const CmdLineOption* option) {
    return option != nullptr ? option->arrayStrVal.get() : nullptr;
}

bool CmdLineOption_HasValue(const CmdLineOption* option) {
    return option != nullptr && option->hasValue;
}

// Each setter marks the option as having a value; a null option is ignored.
void CmdLineOption_SetLongVal(CmdLineOption* option, int32_t value) {
    if (option == nullptr) return;
    option->longVal = value;
    option->hasValue = true;
}

void CmdLineOption_SetInt64Val(CmdLineOption* option, int64_t value) {
    if (option == nullptr) return;
    option->int64Val = value;
    option->hasValue = true;
}

void CmdLineOption_SetBoolVal(CmdLineOption* option, bool value) {
    if (option == nullptr) return;
    option->boolVal = value;
    option->hasValue = true;
}

int CmdLineOption_SetStringVal(CmdLineOption* option, const KX_string& value) {
    if (option == nullptr) return EINVAL;
    option->stringVal = value;  // shares the block; copy-on-write keeps it independent
    option->hasValue = true;
    return 0;
}

// Appends rather than replaces: each call adds one entry, so an option given several times
// collects every value; EINVAL for an option without an array.
int CmdLineOption_SetArrayStrVal(CmdLineOption* option, const KX_string& value) {
    if (option == nullptr || option->arrayStrVal == nullptr) return EINVAL;
    if (!KX_dynarray_add(option->arrayStrVal.get(), value)) return ENOMEM;
    option->hasValue = true;
    return 0;
}

void CmdLineOption_SetHasValue(CmdLineOption* option, bool hasValue) {
    if (option != nullptr) option->hasValue = hasValue;
}

// The array is emptied but kept, so later SetArrayStrVal calls still work; with no value present
// only hasValue is written.
void CmdLineOption_ResetValue(CmdLineOption* option) {
    if (option == nullptr) return;
    if (option->hasValue) {
        option->stringVal = KX_EMPTY_STRING;
        if (option->arrayStrVal != nullptr) KX_dynarray_clear(option->arrayStrVal.get());
    }
    option->hasValue = false;
}

// ---------------------------------------------------------------------------------------------

int CmdLineParam_InitConstructor(CmdLineParam* param, const KX_string& name, int type, int flags) {
    // Only null is rejected; type and flags are not checked here.
    if (param == nullptr) return EINVAL;
    param->name = name;
    param->type = type;
    param->flags = flags;
    return 0;
}

int CmdLineParam_Constructor(CmdLineParam_ptr* out, const KX_string& name, int type, int flags) {
    return construct_into(out, [&](CmdLineParam* param) {
        return CmdLineParam_InitConstructor(param, name, type, flags);
    });
}

void CmdLineParam_Destructor(CmdLineParam* param) {
    if (param != nullptr) param->name = KX_EMPTY_STRING;
}

CmdLineParam_ptr CmdLineParam_MakeCopy(const CmdLineParam* source) {
    if (source == nullptr) return nullptr;
    CmdLineParam_ptr copy;
    // A failed construction gives null.
    return CmdLineParam_Constructor(&copy, source->name, source->type, source->flags) == 0
               ? std::move(copy)
               : nullptr;
}

// ---------------------------------------------------------------------------------------------

int CmdLineEntryDesc_InitConstructor(CmdLineEntryDesc* entry, int kind, const char* shortName,
                                     const char* longName, const char* help, int type,
                                     int flags) {
    // All three texts must be non-null; an empty C string is allowed and gives an empty field.
    if (entry == nullptr || shortName == nullptr || longName == nullptr || help == nullptr) {
        return EINVAL;
    }
    KX_string short_text = KX_string_from_cstr(shortName);
    KX_string long_text = KX_string_from_cstr(longName);
    KX_string help_text = KX_string_from_cstr(help);
    // An empty result from a non-empty C string is taken as an allocation failure; nothing is
    // written to entry until all three conversions succeeded.
    if ((shortName[0] != '\0' && short_text.empty()) || (longName[0] != '\0' && long_text.empty()) ||
        (help[0] != '\0' && help_text.empty())) {
        return ENOMEM;
    }
    entry->kind = kind;
    entry->shortName = std::move(short_text);
    entry->longName = std::move(long_text);
    entry->help = std::move(help_text);
    entry->type = type;
    entry->flags = flags;
    return 0;
}

int CmdLineEntryDesc_Constructor(CmdLineEntryDesc_ptr* out, int kind, const char* shortName,
                                 const char* longName, const char* help, int type, int flags) {
    return construct_into(out, [&](CmdLineEntryDesc* entry) {
        return CmdLineEntryDesc_InitConstructor(entry, kind, shortName, longName, help, type,
                                                flags);
    });
}

// Also empties section, which InitConstructor does not set.
void CmdLineEntryDesc_Destructor(CmdLineEntryDesc* entry) {
    if (entry == nullptr) return;
    entry->shortName = KX_EMPTY_STRING;
    entry->longName = KX_EMPTY_STRING;
    entry->help = KX_EMPTY_STRING;
    entry->section = KX_EMPTY_STRING;
}

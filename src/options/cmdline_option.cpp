#include "options/cmdline_option.h"

#include <cerrno>
#include <memory>
#include <new>

#include "base/kx_no_memory.h"

namespace {

// A new default record, or null when memory runs out.
template <class Record>
std::unique_ptr<Record> allocate_record() noexcept {
    return KX_guard_no_memory(nullptr, [] { return std::make_unique<Record>(); });
}

// Destroys a list value and forgets it.
void destroy_list(KX_strarray** list) {
    if (*list != nullptr) {
        KX_dynarray_destroy(*list);
        *list = nullptr;
    }
}

}  // namespace

CmdLineOption::~CmdLineOption() {
    destroy_list(&arrayStrVal);
}

int CmdLineOption_InitConstructor(CmdLineOption* option, int kind, const KX_string& shortName,
                                  const KX_string& longName, const KX_string& help,
                                  const KX_string& section, int type, int flags) {
    if (option == nullptr || type < 0 || type > CMDLINE_TYPE_MAX) return EINVAL;
    KX_strarray* list = nullptr;
    if (type == CMDLINE_TYPE_STRARRAY) {
        list = KX_strarray_make(0);
        if (list == nullptr) return ENOMEM;
    }
    option->kind = kind;
    option->shortName = shortName;
    option->longName = longName;
    option->help = help;
    option->section = section;
    option->type = type;
    option->flags = flags;
    option->hasValue = false;
    option->longVal = 0;
    option->int64Val = 0;
    option->boolVal = false;
    option->stringVal = KX_EMPTY_STRING;
    destroy_list(&option->arrayStrVal);
    option->arrayStrVal = list;
    option->heapOwned = false;
    return 0;
}

int CmdLineOption_Constructor(CmdLineOption** out, int kind, const KX_string& shortName,
                              const KX_string& longName, const KX_string& help,
                              const KX_string& section, int type, int flags) {
    if (out == nullptr) return EINVAL;
    auto option = allocate_record<CmdLineOption>();
    if (option == nullptr) return ENOMEM;
    const int rc = CmdLineOption_InitConstructor(option.get(), kind, shortName, longName, help,
                                                 section, type, flags);
    if (rc != 0) return rc;
    option->heapOwned = true;
    *out = option.release();
    return 0;
}

void CmdLineOption_Destructor(CmdLineOption* option) {
    if (option == nullptr) return;
    if (option->heapOwned) {
        std::unique_ptr<CmdLineOption> owned(option);  // the record's destructor releases all
        return;
    }
    option->shortName = KX_EMPTY_STRING;
    option->longName = KX_EMPTY_STRING;
    option->help = KX_EMPTY_STRING;
    option->section = KX_EMPTY_STRING;
    option->stringVal = KX_EMPTY_STRING;
    destroy_list(&option->arrayStrVal);
    option->hasValue = false;
}

CmdLineOption* CmdLineOption_MakeCopy(const CmdLineOption* source) {
    if (source == nullptr) return nullptr;
    CmdLineOption* copy = nullptr;
    if (CmdLineOption_Constructor(&copy, source->kind, source->shortName, source->longName,
                                  source->help, source->section, source->type,
                                  source->flags) != 0) {
        return nullptr;
    }
    std::unique_ptr<CmdLineOption> guard(copy);
    if (source->hasValue) {
        copy->hasValue = true;
        copy->longVal = source->longVal;
        copy->int64Val = source->int64Val;
        copy->boolVal = source->boolVal;
        copy->stringVal = source->stringVal;
        if (source->arrayStrVal != nullptr && copy->arrayStrVal != nullptr &&
            !KX_dynarray_copy(copy->arrayStrVal, source->arrayStrVal)) {
            return nullptr;
        }
    }
    return guard.release();
}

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

KX_strarray* CmdLineOption_GetArrayStrVal(const CmdLineOption* option) {
    return option != nullptr ? option->arrayStrVal : nullptr;
}

bool CmdLineOption_HasValue(const CmdLineOption* option) {
    return option != nullptr && option->hasValue;
}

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

int CmdLineOption_SetArrayStrVal(CmdLineOption* option, const KX_string& value) {
    if (option == nullptr || option->arrayStrVal == nullptr) return EINVAL;
    if (!KX_dynarray_add(option->arrayStrVal, value)) return ENOMEM;
    option->hasValue = true;
    return 0;
}

void CmdLineOption_SetHasValue(CmdLineOption* option, bool hasValue) {
    if (option != nullptr) option->hasValue = hasValue;
}

void CmdLineOption_ResetValue(CmdLineOption* option) {
    if (option == nullptr) return;
    if (option->hasValue) {
        option->stringVal = KX_EMPTY_STRING;
        if (option->arrayStrVal != nullptr) KX_dynarray_clear(option->arrayStrVal);
    }
    option->hasValue = false;
}

// ---------------------------------------------------------------------------------------------

int CmdLineParam_InitConstructor(CmdLineParam* param, const KX_string& name, int type, int flags) {
    if (param == nullptr) return EINVAL;
    param->name = name;
    param->type = type;
    param->flags = flags;
    param->heapOwned = false;
    return 0;
}

int CmdLineParam_Constructor(CmdLineParam** out, const KX_string& name, int type, int flags) {
    if (out == nullptr) return EINVAL;
    auto param = allocate_record<CmdLineParam>();
    if (param == nullptr) return ENOMEM;
    const int rc = CmdLineParam_InitConstructor(param.get(), name, type, flags);
    if (rc != 0) return rc;
    param->heapOwned = true;
    *out = param.release();
    return 0;
}

void CmdLineParam_Destructor(CmdLineParam* param) {
    if (param == nullptr) return;
    if (param->heapOwned) {
        std::unique_ptr<CmdLineParam> owned(param);
        return;
    }
    param->name = KX_EMPTY_STRING;
}

CmdLineParam* CmdLineParam_MakeCopy(const CmdLineParam* source) {
    if (source == nullptr) return nullptr;
    CmdLineParam* copy = nullptr;
    return CmdLineParam_Constructor(&copy, source->name, source->type, source->flags) == 0
               ? copy
               : nullptr;
}

// ---------------------------------------------------------------------------------------------

int CmdLineEntryDesc_InitConstructor(CmdLineEntryDesc* entry, int kind, const char* shortName,
                                     const char* longName, const char* help, int type,
                                     int flags) {
    if (entry == nullptr || shortName == nullptr || longName == nullptr || help == nullptr) {
        return EINVAL;
    }
    KX_string short_text = KX_string_from_cstr(shortName);
    KX_string long_text = KX_string_from_cstr(longName);
    KX_string help_text = KX_string_from_cstr(help);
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
    entry->heapOwned = false;
    return 0;
}

int CmdLineEntryDesc_Constructor(CmdLineEntryDesc** out, int kind, const char* shortName,
                                 const char* longName, const char* help, int type, int flags) {
    if (out == nullptr) return EINVAL;
    auto entry = allocate_record<CmdLineEntryDesc>();
    if (entry == nullptr) return ENOMEM;
    const int rc =
        CmdLineEntryDesc_InitConstructor(entry.get(), kind, shortName, longName, help, type, flags);
    if (rc != 0) return rc;
    entry->heapOwned = true;
    *out = entry.release();
    return 0;
}

void CmdLineEntryDesc_Destructor(CmdLineEntryDesc* entry) {
    if (entry == nullptr) return;
    if (entry->heapOwned) {
        std::unique_ptr<CmdLineEntryDesc> owned(entry);
        return;
    }
    entry->shortName = KX_EMPTY_STRING;
    entry->longName = KX_EMPTY_STRING;
    entry->help = KX_EMPTY_STRING;
    entry->section = KX_EMPTY_STRING;
}

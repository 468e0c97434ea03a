// The option model: one switch, valued option or extra usage line (CmdLineOption), one positional
// parameter (CmdLineParam) and a description entry built at run time (CmdLineEntryDesc).
//
// The records follow the library's construction pattern: _InitConstructor fills a record the caller
// provides, _Constructor allocates one into the caller's owning pointer, _Destructor releases the
// contents. A record always belongs to whoever holds it (a member, a local or an owning pointer),
// so no function frees a record behind its owner's back. Results are 0 or an error number:
// 12 out of memory, 22 invalid argument or table entry.
#pragma once

#include <cstdint>
#include <memory>

#include "base/kx_string.h"
#include "base/kx_strarray.h"

// Entry kinds (also the first word of a description table row).
inline constexpr int CMDLINE_KIND_SWITCH = 0;      // no value
inline constexpr int CMDLINE_KIND_OPTION = 1;      // takes a value
inline constexpr int CMDLINE_KIND_PARAM = 2;       // positional parameter (table rows only)
inline constexpr int CMDLINE_KIND_EXTRA_LINE = 3;  // a line of the usage text only
inline constexpr int CMDLINE_KIND_END = 4;         // ends a description table

// Value types of an option.
inline constexpr int CMDLINE_TYPE_STRING = 0;     // text; the last occurrence wins
inline constexpr int CMDLINE_TYPE_STRARRAY = 1;   // list of texts; each occurrence appends
inline constexpr int CMDLINE_TYPE_LONG = 2;       // 32-bit signed integer
inline constexpr int CMDLINE_TYPE_INT64 = 3;      // 64-bit signed integer
inline constexpr int CMDLINE_TYPE_UINT64 = 4;     // 64-bit integer that must not be negative
inline constexpr int CMDLINE_TYPE_BOOL = 5;       // 0 or 1
inline constexpr int CMDLINE_TYPE_NONE = 6;       // switches
inline constexpr int CMDLINE_TYPE_MAX = CMDLINE_TYPE_NONE;

// Flags of options and parameters.
inline constexpr int CMDLINE_FLAG_REQUIRED = 0x01;    // option: must be given
inline constexpr int CMDLINE_FLAG_OPTIONAL = 0x02;    // parameter: may be missing
inline constexpr int CMDLINE_FLAG_REPEATABLE = 0x04;  // parameter: takes every further parameter
inline constexpr int CMDLINE_FLAG_HELP = 0x08;        // switch: its presence asks for the usage text
inline constexpr int CMDLINE_FLAG_SEPARATOR = 0x10;   // a separator must follow a short option
inline constexpr int CMDLINE_FLAG_HIDDEN = 0x20;      // not listed in the usage text

struct CmdLineOption {
    int kind = CMDLINE_KIND_SWITCH;
    KX_string shortName;
    KX_string longName;
    KX_string help;
    KX_string section;
    int type = CMDLINE_TYPE_NONE;
    int flags = 0;
    bool hasValue = false;  // found by the last parse
    int32_t longVal = 0;
    int64_t int64Val = 0;
    bool boolVal = false;
    KX_string stringVal;          // used by CMDLINE_TYPE_STRING only
    KX_strarray_ptr arrayStrVal;  // exists for CMDLINE_TYPE_STRARRAY only
};
using CmdLineOption_ptr = std::unique_ptr<CmdLineOption>;

// Copies the four texts and creates the value storage of the type (an empty list for
// CMDLINE_TYPE_STRARRAY). 22 for a type above CMDLINE_TYPE_MAX, 12 when the list cannot be made.
int CmdLineOption_InitConstructor(CmdLineOption* option, int kind, const KX_string& shortName,
                                  const KX_string& longName, const KX_string& help,
                                  const KX_string& section, int type, int flags);
// Allocates and initialises an option into *out (left as it was on failure).
int CmdLineOption_Constructor(CmdLineOption_ptr* out, int kind, const KX_string& shortName,
                              const KX_string& longName, const KX_string& help,
                              const KX_string& section, int type, int flags);
// Releases texts and value; the record stays with its owner. Null is ignored.
void CmdLineOption_Destructor(CmdLineOption* option);
// A copy with the same fields and, when the source has a value, the same value; null when memory
// runs out.
CmdLineOption_ptr CmdLineOption_MakeCopy(const CmdLineOption* source);

int32_t CmdLineOption_GetLongVal(const CmdLineOption* option);
int64_t CmdLineOption_GetInt64Val(const CmdLineOption* option);
bool CmdLineOption_GetBoolVal(const CmdLineOption* option);
// A new copy of the text value (the caller destroys it).
KX_string CmdLineOption_GetStringVal(const CmdLineOption* option);
// The list value itself (null for options of other types).
KX_strarray* CmdLineOption_GetArrayStrVal(const CmdLineOption* option);
bool CmdLineOption_HasValue(const CmdLineOption* option);

// Setters also mark the option as having a value. The string setter copies, the list setter
// appends; both return 12 when memory runs out (22 when the option has no such storage).
void CmdLineOption_SetLongVal(CmdLineOption* option, int32_t value);
void CmdLineOption_SetInt64Val(CmdLineOption* option, int64_t value);
void CmdLineOption_SetBoolVal(CmdLineOption* option, bool value);
int CmdLineOption_SetStringVal(CmdLineOption* option, const KX_string& value);
int CmdLineOption_SetArrayStrVal(CmdLineOption* option, const KX_string& value);
void CmdLineOption_SetHasValue(CmdLineOption* option, bool hasValue);
// Empties a text value, clears a list value and marks the option as absent (numeric values stay
// but count as absent).
void CmdLineOption_ResetValue(CmdLineOption* option);

struct CmdLineParam {
    KX_string name;
    int type = 0;   // kept, not interpreted
    int flags = 0;  // CMDLINE_FLAG_OPTIONAL, CMDLINE_FLAG_REPEATABLE, CMDLINE_FLAG_HIDDEN
};
using CmdLineParam_ptr = std::unique_ptr<CmdLineParam>;

int CmdLineParam_InitConstructor(CmdLineParam* param, const KX_string& name, int type, int flags);
int CmdLineParam_Constructor(CmdLineParam_ptr* out, const KX_string& name, int type, int flags);
void CmdLineParam_Destructor(CmdLineParam* param);
CmdLineParam_ptr CmdLineParam_MakeCopy(const CmdLineParam* source);

// A description entry for CmdLineParser_SetDesc. The constructor does not set the section; the
// caller may assign it afterwards.
struct CmdLineEntryDesc {
    int kind = CMDLINE_KIND_END;
    KX_string shortName;
    KX_string longName;
    KX_string help;  // a parameter's name, an extra line's text
    int type = CMDLINE_TYPE_NONE;
    int flags = 0;
    KX_string section;
};
using CmdLineEntryDesc_ptr = std::unique_ptr<CmdLineEntryDesc>;

// Copies the texts from NUL-terminated strings; 22 when one of them is null.
int CmdLineEntryDesc_InitConstructor(CmdLineEntryDesc* entry, int kind, const char* shortName,
                                     const char* longName, const char* help, int type,
                                     int flags);
int CmdLineEntryDesc_Constructor(CmdLineEntryDesc_ptr* out, int kind, const char* shortName,
                                 const char* longName, const char* help, int type, int flags);
void CmdLineEntryDesc_Destructor(CmdLineEntryDesc* entry);

// Status codes of the base library, their texts, and the error-space records that let callers
// turn any code into text generically.
//
// A status is 0 for success, a system error number (22 invalid argument, 12 out of memory,
// 34 out of range, ...), a portable-runtime status (70000 and up) or one of the library's own
// codes from 120001 to 169999.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kx_string.h"

inline constexpr int KX_STATUS_FIRST = 120001;  // the library's own codes
inline constexpr int KX_STATUS_LAST = 169999;

// Codes whose texts can take a detail (see kxpal_error_to_string).
inline constexpr int KX_EMESSAGE = 120100;  // no text of its own: the detail is the message
inline constexpr int KX_ECMDLINE_PARSE = 120101;
inline constexpr int KX_ECONFIG_PARSE = 120102;
inline constexpr int KX_EVALUE_SIZE_SUFFIX = 120140;
inline constexpr int KX_EPATH_NOT_ABSOLUTE = 120150;
inline constexpr int KX_EPATH_NOT_FOUND = 120151;
inline constexpr int KX_EPATH_NOT_DIRECTORY = 120152;
inline constexpr int KX_EPATH_NO_READ = 120153;
inline constexpr int KX_EPATH_NO_WRITE = 120154;
inline constexpr int KX_EPATH_NO_EXECUTE = 120155;
inline constexpr int KX_EPATH_NOT_FILE = 120156;
inline constexpr int KX_EPATH_NOT_SOCKET = 120157;
inline constexpr int KX_EVALUE_DECIMAL_RANGE = 120160;
inline constexpr int KX_EVALUE_PORT_RANGE = 120161;
inline constexpr int KX_EVALUE_BOOLEAN = 120162;
inline constexpr int KX_EVALUE_NOT_ACCEPTED = 120163;
inline constexpr int KX_EVALUE_OCTAL_RANGE = 120164;
inline constexpr int KX_EFILE_SIZE_RANGE = 120174;
inline constexpr int KX_EVALUE_LIST_FORMAT = 120175;

// Copies the text of `code` into buffer (at most size - 1 bytes and a terminator) and returns
// buffer. The library's codes take its own table, every other code the system's error text.
// The last argument is not used.
char* KX_strerror(int code, char* buffer, size_t size, int ignored = 0);

// What the detail argument of kxpal_error_to_string points to.
inline constexpr int KX_DETAIL_STRING = 0;  // a KX_string (a path, or the whole message)
inline constexpr int KX_DETAIL_VALUES = 1;  // a KX_error_bounds or a KX_error_list

// The accepted range of a number, for 120160, 120161, 120164 and 120174.
struct KX_error_bounds {
    int64_t low;
    int64_t high;
};

// The accepted values, for 120163 and 120175.
struct KX_error_list {
    const char* const* items;
    size_t count;
};

// The text function of the error spaces: stores the text of `code`, made more precise by the
// detail where the code has a form for it, into *out (codes outside the library's range: the
// detail string, then the code's text, are appended). Returns 0; 22 for a null or null-valued
// out.
int kxpal_error_to_string(int code, const void* detail, int detail_kind, KX_string* out);

using KX_error_text_fn = int (*)(int code, const void* detail, int detail_kind, KX_string* out);

// A range of codes and the function that gives their texts.
struct KX_error_space {
    uint32_t id;
    int32_t first;
    int32_t last;
    uint32_t reserved;  // 0
    KX_error_text_fn to_string;
};

extern const KX_error_space KX_ESPACE;           // id 1: codes 0 to 169999
extern const KX_error_space KX_ESPACE_EXTENDED;  // id 2: codes 620000 to 2147483647

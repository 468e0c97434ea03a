// Message resources: the reader of the numbered-message file (".kxr").
//
// File layout (all numbers unsigned 32-bit little-endian), from the resource start (offset 0, or
// the position found by the tag search for a resource embedded in another file):
//   0  magic: a zero byte, then "KXR"        4  unused (version of the writer)
//   8  number of messages N                  12/16/20  first table: offset, compressed size,
//                                                      inflated size
//   24/28/32  second table: offset, compressed size, inflated size
// Each table is one zlib stream. An inflated message table starts with N + 1 records of 16 bytes
// (data offset from the table start, 0 = no message; length in characters; length in bytes;
// argument count), followed by the message data: the text bytes, then pairs (argument number
// counted from 1, byte position in the text) in ascending position order, ended by a single 0.
#pragma once

#include <iconv.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/kx_unique_handle.h"

// Version text of the reader.
extern const char kxmres_version[];

inline constexpr int KXMRES_KIND_WIDE_TABLE = 1;
inline constexpr int KXMRES_KIND_TABLE = 2;

// Results.
inline constexpr int KXMRES_OK = 0;
inline constexpr int KXMRES_ERR_GENERAL = -1;      // no memory, no first table, already loaded
inline constexpr int KXMRES_ERR_OPEN = -2;         // the file cannot be opened
inline constexpr int KXMRES_ERR_FORMAT = -3;       // bad header or table
inline constexpr int KXMRES_ERR_NO_MESSAGE = -4;   // no message with this number
inline constexpr int KXMRES_ERR_ARG_TYPE = -5;     // unknown argument type
inline constexpr int KXMRES_ERR_HANDLE = -7;       // not a loaded handle
inline constexpr int KXMRES_ARG_COUNT_MISMATCH = 250;
inline constexpr int KXMRES_ERR_CONVERSION = 255;

// Argument types of the lookup (type number, then the value).
inline constexpr int KXMRES_ARG_INT = 1;       // int, "%d"
inline constexpr int KXMRES_ARG_LONG = 2;      // long, "%li"
inline constexpr int KXMRES_ARG_ULONG = 3;     // unsigned long, "%lu"
inline constexpr int KXMRES_ARG_CHAR = 4;      // character (passed as int)
inline constexpr int KXMRES_ARG_WCHAR = 5;     // wide character (passed as wint_t)
inline constexpr int KXMRES_ARG_STRING = 6;    // zero-terminated byte string, copied unchanged
inline constexpr int KXMRES_ARG_WSTRING = 7;   // wide string

inline constexpr size_t KXMRES_HEADER_SIZE = 36;
inline constexpr size_t KXMRES_RECORD_SIZE = 16;

struct kxmres_header {
    uint32_t magic = 0;
    uint32_t version = 0;
    uint32_t count = 0;
    uint32_t table_offset = 0;
    uint32_t table_compressed = 0;
    uint32_t table_size = 0;
    uint32_t table2_offset = 0;
    uint32_t table2_compressed = 0;
    uint32_t table2_size = 0;
};

struct kxmres_handle {
    int kind = 0;
    std::vector<unsigned char> table;  // the inflated message table
    uint32_t count = 0;                // N: numbers 0..N
    // Character sets for converting text pieces with iconv; empty = no conversion.
    std::string source_charset;
    std::string target_charset;
};

// Loads a resource file. 0; 120156 when the path ends with '/' or is not a regular file; 120151
// when it does not exist; 120153 when it is not readable; -2 when it cannot be opened; -3 for a
// bad header or a table that does not inflate to its size; -1 without memory or a first table.
int kxmres_initA_mf(const char* path, std::unique_ptr<kxmres_handle>* handle);
// The same into the process-wide handle; -1 when that one is loaded already.
int kxmres_initA(const char* path);
// Loads the resource tagged "KXR:<last path component of name>" from inside another file.
int kxmres_initembA_mf(const char* name, const char* path, std::unique_ptr<kxmres_handle>* handle);
int kxmres_initembA(const char* name, const char* path);
// Opens a wide-character path and loads the second table.
int kxmres_wcsinitA_mf(const wchar_t* path, std::unique_ptr<kxmres_handle>* handle);
int kxmres_wcsinitA(const wchar_t* path);
// Loads a resource image held in memory (first table); same results as kxmres_initA_mf.
int kxmres_init_mem_mf(const unsigned char* data, size_t size,
                       std::unique_ptr<kxmres_handle>* handle);

// Looks a message up and inserts its arguments, given as (type, value) pairs.
// With output_size 0 a buffer of exactly the needed size is allocated into *output (release it
// with kxmres_free); otherwise *output is the caller's buffer of output_size bytes, and when that
// is too small nothing is written and the needed size is returned. Results: 0; 250 when
// arg_count differs from the message's (extra arguments are ignored, missing ones insert
// nothing); -7 for a handle that is not loaded; -4 for an unknown number; -5 for an unknown
// argument type; 255 or -1 when a character-set conversion fails.
int kxmres_getMessageA_mf(const kxmres_handle* handle, int id, int arg_count, char** output,
                          size_t output_size, ...);
int kxmres_vgetMessageA_mf(const kxmres_handle* handle, int id, int arg_count, char** output,
                           size_t output_size, va_list args);
// The same on the process-wide handle; -1 when none is loaded.
int kxmres_getMessageA(int id, int arg_count, char** output, size_t output_size, ...);
int kxmres_vgetMessageA(int id, int arg_count, char** output, size_t output_size, va_list args);

// Frees a handle; -7 when it is not a loaded handle.
int kxmres_cleanupA_mf(std::unique_ptr<kxmres_handle>* handle);
// Frees the process-wide handle; -1 when none is loaded.
int kxmres_cleanupA();
// Frees a text that a lookup allocated.
void kxmres_free(char* text);

// Sets the character sets in which the texts are stored and wanted; both must be given for
// conversion to happen. 0, -7 for a handle that is not loaded, 22 for a null name.
int kxmres_set_charsets(kxmres_handle* handle, const char* source, const char* target);

// Copies (or, with a converter, converts) length bytes of source to destination and lowers *room
// by what was written. Returns the new end of the destination, or null when the room is too small
// or the conversion fails.
char* kxmres_utf8_to_char(const char* source, size_t length, char* destination, size_t* room,
                          iconv_t converter);

// Pass-through to the system's iconv.
iconv_t libiconv_open(const char* to, const char* from);
int libiconv_close(iconv_t converter);
size_t libiconv(iconv_t converter, char** in, size_t* in_left, char** out, size_t* out_left);

// Loading steps, for the loaders above.
using kxmres_file = KX_unique_file;
// Opens for binary reading; null when that fails.
kxmres_file kxmres_fopen(const char* path);
void kxmres_fclose(kxmres_file* file);
// Reads the header at start: 0, or -3 for a short read or a wrong magic.
int kxmres_readheader(FILE* file, uint64_t start, kxmres_header* header);
// Reads and inflates a table at start + offset: 0; -3 for a short read, an inflate error or a
// size other than the header's; -1 without memory.
int kxmres_readtable(FILE* file, uint64_t start, uint32_t offset, uint32_t compressed,
                     uint32_t size, std::vector<unsigned char>* table);
// The resource start inside a file: the position of the magic after "KXR:<tag>\0", or 0.
uint64_t kxmres_find_tag(FILE* file, const char* tag);

// Wide-character twins: the same loading (own process-wide handle) and a lookup that produces
// wchar_t text (the message text converted from UTF-8). Output sizes count wide characters.
int kxmres_initW_mf(const char* path, std::unique_ptr<kxmres_handle>* handle);
int kxmres_initW(const char* path);
int kxmres_wcsinitW_mf(const wchar_t* path, std::unique_ptr<kxmres_handle>* handle);
int kxmres_wcsinitW(const wchar_t* path);
int kxmres_getMessageW_mf(const kxmres_handle* handle, int id, int arg_count, wchar_t** output,
                          size_t output_size, ...);
int kxmres_vgetMessageW_mf(const kxmres_handle* handle, int id, int arg_count, wchar_t** output,
                           size_t output_size, va_list args);
int kxmres_getMessageW(int id, int arg_count, wchar_t** output, size_t output_size, ...);
int kxmres_vgetMessageW(int id, int arg_count, wchar_t** output, size_t output_size,
                        va_list args);
int kxmres_cleanupW_mf(std::unique_ptr<kxmres_handle>* handle);
int kxmres_cleanupW();
void kxmres_freeW(wchar_t* text);
// Converts length bytes of UTF-8 into wide characters; returns the new end or null.
wchar_t* kxmres_utf8_to_wchar_t(const char* source, size_t length, wchar_t* destination,
                                size_t* room);

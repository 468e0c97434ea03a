// Conversions between the kinds of zero-terminated text the base library knows:
//   tcs   the platform's own text form,
//   kxcs  text in the text code set (what a KX_string holds),
//   mbs   text in a character set named by the caller,
//   wcs   wide characters.
// On this platform tcs and kxcs are the same bytes, so their conversions are copies. Conversions
// with a named character set go through the system's iconv.
//
// The counting conversions take (destination, source, destination size[, set]) and return the
// number of bytes produced without a terminator, or -1. Without a destination they only measure.
// The allocating conversions (KX_conv_*) return a status and hand out text allocated with
// KX_conv_malloc, which the caller releases with KX_conv_free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/kx_string.h"

// "Conversion failed.": the input could not be converted completely.
inline constexpr int KX_ECONVERSION_FAILED = 120080;

// Lead-byte markers of UTF-8 sequences.
inline constexpr unsigned char UTF8_1_BYTES_FLAG = 0x80;
inline constexpr unsigned char UTF8_2_BYTES_FLAG = 0xC0;
inline constexpr unsigned char UTF8_3_BYTES_FLAG = 0xE0;
inline constexpr unsigned char UTF8_4_BYTE_FLAG = 0xF0;

// The name of the current locale's character set (nl_langinfo(CODESET)); "US-ASCII" when the
// system reports none.
std::string KX_text_code_set();

// ---------------------------------------------------------------------------------------------
// Counting conversions.

// Copies: with a destination, copies up to size bytes as strncpy does (zero-filling the rest) and
// returns the number of text bytes copied; without one, returns the source length. -1 for a null
// source.
long KX_tcs_to_kxcs(char* destination, const char* source, std::size_t size);
long KX_kxcs_to_tcs(char* destination, const char* source, std::size_t size);

// From the set `from` to the text code set, and from the text code set to `to`. A set named exactly
// like the text code set makes the call a copy. With a destination the whole text must fit into
// size bytes (a terminator is added when there is room); otherwise -1.
long KX_mbs_to_kxcs(char* destination, const char* source, std::size_t size, const char* from);
long KX_kxcs_to_mbs(char* destination, const char* source, std::size_t size, const char* to);

// Wide characters to the locale's multibyte form (wcsrtombs) and back (mbstowcs); size counts
// bytes and wide characters respectively.
long KX_wcs_to_kxcs(char* destination, const wchar_t* source, std::size_t size);
long KX_kxcs_to_wcs(wchar_t* destination, const char* source, std::size_t size);

// ---------------------------------------------------------------------------------------------
// Allocating conversions: 0; 22 for a null output address or null input; 12 when memory runs out;
// KX_ECONVERSION_FAILED when the input cannot be converted completely. On failure *output is null.

int KX_conv_tcs_to_kxcs(char** output, const char* source);
int KX_conv_kxcs_to_tcs(char** output, const char* source);
int KX_conv_mbs_to_kxcs(char** output, const char* source, const char* from);
int KX_conv_kxcs_to_mbs(char** output, const char* source, const char* to);

// The variable is emptied first, then receives the converted text.
int KX_conv_tcs_to_kxstring(KX_string* string, const char* source);
int KX_conv_mbs_to_kxstring(KX_string* string, const char* source, const char* from);

// A new zero-terminated copy of the string's text (converted to `to`).
int KX_conv_kxstring_to_tcs(char** output, const KX_string& string);
int KX_conv_kxstring_to_mbs(char** output, const KX_string& string, const char* to);

// The allocator of the outputs above: size zeroed bytes, or null. Free ignores null.
void* KX_conv_malloc(std::size_t size);
void KX_conv_free(void* pointer);

// ---------------------------------------------------------------------------------------------

// Number of UTF-8 characters in `text` (0 for null). Lead bytes decide the width; a sequence cut
// short at the end still counts as one character and is never read past.
std::size_t utf8_strlen(const char* text);

// ---------------------------------------------------------------------------------------------
// For the library's own C++ code.

// A converter between two named character sets (an iconv descriptor owned by the object).
class KX_charset_converter {
public:
    // Opens a converter from `from` to `to`; check is_open().
    KX_charset_converter(const char* from, const char* to);
    ~KX_charset_converter();
    KX_charset_converter(const KX_charset_converter&) = delete;
    KX_charset_converter& operator=(const KX_charset_converter&) = delete;

    bool is_open() const noexcept;

    // Converts all of `input` into `*output` (replacing its content). False when the input holds an
    // invalid or incomplete sequence, when the converter is not open, or when memory runs out.
    bool convert(std::string_view input, std::string* output) noexcept;

    // Bytes `input` converts to, or -1.
    long measure(std::string_view input) noexcept;

    // Converts `input` into [destination, destination + size): the bytes produced, or -1 when the
    // input is invalid or does not fit.
    long convert_into(std::string_view input, char* destination, std::size_t size) noexcept;

private:
    void* descriptor_ = nullptr;  // the iconv_t; null when opening failed
};

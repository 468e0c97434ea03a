// Small text helpers shared by the update engine and the bundle tool: tokens and splitting, the
// engine's public character type ("tchar", plain char here) and its allocator, argument vectors,
// error texts of the operating system and file headers.
//
// Functions that change a text take a pointer to a KX_string and change it in place; functions
// that make a new text return a KX_string or fill an out pointer. Engine codes are those of
// common/update_codes.h.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/kx_strarray.h"
#include "base/kx_string.h"

// ---------------------------------------------------------------------------------------------
// Engine texts and memory. Every tchar text and pair block of the public interface lives on the
// process heap and is released through these functions, so caller and library share one allocator.

// The process heap's allocation and release.
void* UpdcomUtilsMalloc(size_t size);
void UpdcomUtilsFree(void* block);

// Frees the tchar text *out holds and, when text is not empty, stores a converted copy there (an
// empty text leaves *out null). 0; 556 for a null out pointer; 557 when memory runs out.
int UpdcomUtilsConvKXstringToTchar(char** out, const KX_string& text);
// Frees the tchar text and sets the reference to null. 0; 556 for a null reference.
int UpdcomUtilsConvFree(char** text);
int UpdcomUtilsTcharFree(char** text);
// Replaces the reference's text by a copy of `text`. 0; 556 for a null argument; 557 when memory
// runs out (the old text is then kept).
int UpdcomUtilsTcharCopy(char** out, const char* text);

// A NUL-terminated copy of the text's bytes on the process heap: 0; 22 for a null out pointer; 12
// when memory runs out.
int StringToOSEncodedBuf(const KX_string& text, char** out);
void ReleaseOSEncodedBuf(char** buffer);

// ---------------------------------------------------------------------------------------------
// Tokens and splitting. A token set is a text whose every character separates tokens; runs of
// them count as one, so empty tokens never occur.

// Returns the next token as a new text. A non-empty `text` starts a new scan (the rest becomes a
// copy of it); an empty `text` continues the scan of *rest. Leading separators of the rest are
// skipped; the token runs to the next separator or the end and is removed from the rest (the
// separator that ended it stays at the front). Nothing left: the empty text.
KX_string Tokenizer(const KX_string& text, const char* token_set, KX_string* rest);

// The first and second tokens of the text; further tokens are dropped. Always 0.
int UpdcomUtilsStringSplitAtCstr(const KX_string& text, KX_string* first, KX_string* second,
                                 const char* token_set);

// Splits at ";" into the first two tokens; when the second holds "=", everything up to and
// including the first "=" is removed from it. Always 0.
int UpdcomUtilsExtractData(const KX_string& text, KX_string* first, KX_string* second);

// The text before / after the first occurrence of `separator`; 556 when it does not occur or the
// part is empty (the out text is then left alone).
int UpdcomStringGetLeft(KX_string* out, const KX_string& text, const char* separator);
int UpdcomStringGetRight(KX_string* out, const KX_string& text, const char* separator);

// Cuts the text at the last occurrence of ch (ch goes too); no occurrence, no change. 0 or 556.
int UpdcomStringRemoveLast(KX_string* text, char ch);

// Removes characters of `set` from the ends: mode 0 leading, 1 trailing, 2 both. A text made only
// of characters of the set is left unchanged. Always 0.
int UpdcomPathUtilsRemoveCharsFromEnds(KX_string* text, const char* set, int mode);

// ---------------------------------------------------------------------------------------------
// String arrays.

// A new empty string array in *out. 0; 556 for a null out pointer; 557 when it cannot be made.
int UpdcomUtilsInitStrArray(KX_strarray** out);
// Destroys the array and nulls the reference. 0; 556 for a null reference or array.
int UpdcomUtilsUninitStrArray(KX_strarray** array);
// Adds every token of `text` (upper-cased with `upper`) that the array does not hold yet, in the
// order of first appearance. Always 0.
int UpdcomUtilsAddElementsToStrArray(KX_strarray** array, const KX_string& text,
                                     const char* token_set, bool upper);

// ---------------------------------------------------------------------------------------------
// Argument vectors for external programs. The line is split here, never by a shell.

inline constexpr int UPDCOM_MAX_ARGS = 30;

// Splits a command line into at most 30 arguments, stored in a new vector of 31 pointers (the
// last null) whose every text is on the process heap. Blanks (space, tab) separate arguments; a
// double quote before the next blank makes the argument run to the next double quote; double
// quotes at both ends of an argument are removed. 0; 12 for a null out pointer or no memory; -1
// for a line ending in blanks, an unclosed quote or a 31st argument. On -1 the vector and *count
// hold what was stored, to be released with UpdcomUtilsReleaseArgs.
int UpdcomUtilsExtractArgs(const KX_string& command_line, int* count, char*** argv);
// Where the argument that starts at `start` ends (one past its last byte), by the rules above;
// std::string_view::npos when it opens a double quote that is never closed.
size_t UpdcomUtilsArgumentEnd(std::string_view line, size_t start);
// `text` without the blanks (spaces and tabs) at its start and end.
std::string_view UpdcomUtilsTrimBlanks(std::string_view text);
// Frees the first `count` texts and the vector, and nulls the reference; 22 when either is null.
int UpdcomUtilsReleaseArgs(int count, char*** argv);

// ---------------------------------------------------------------------------------------------
// Secrets in texts that are shown or logged.

// The URL with the password of its credentials ("scheme://user:password@host...") replaced by
// "****"; a URL without a password is returned as it is.
KX_string UpdcomUtilsMaskUrlCredentials(const KX_string& url);

// ---------------------------------------------------------------------------------------------
// Operating-system error texts and file headers.

// The system's text for an error number, in a 256-byte block on the process heap. 0; 22 for a
// null out pointer; 12 when memory runs out.
int UpdcomGenericsAprStrErrorConvert(char** out, int status);
void UpdcomGenericsAprStrErrorFree(char** text);

// Opens the file (read, binary), reads up to 4 bytes with one read and appends them to *out.
// True on success; false when the file cannot be opened or read.
bool UpdcomGenericsReadFileHeader(const KX_string& path, KX_string* out);

// Message identifiers are converted with UpdcomMsgConvertId of logging/log_calls.h, where the
// engine's log calls live.

// ---------------------------------------------------------------------------------------------
// Helpers for the common utilities' own implementation files.
namespace updcom_detail {
// Stores `value` in *out; false (and *out unchanged) when memory runs out.
bool assign(KX_string* out, std::string_view value) noexcept;
}  // namespace updcom_detail

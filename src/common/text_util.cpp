/*
 * Gathers the engine's text helpers: heap copies made with UpdcomUtilsMalloc and freed with
 * UpdcomUtilsFree, a strtok-like tokenizer whose position lives in the caller's rest string,
 * splitting and trimming built on it, duplicate-free string arrays, splitting a command line into
 * a calloc'd argv block, masking URL passwords, error texts and a file's first bytes. The string
 * and array helpers answer with UPDATE_ codes; the OS-buffer, argument and error-text ones answer
 * with errno values or -1.
 */
#include "common/text_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"
#include "common/update_codes.h"

namespace updcom_detail {

bool assign(KX_string* out, std::string_view value) noexcept {
    KX_string made = KX_string::from(value);
    // An empty result for a non-empty input is taken as an allocation failure, and *out keeps its
    // old value then.
    if (!value.empty() && made.empty()) return false;
    *out = std::move(made);
    return true;
}

}  // namespace updcom_detail

using updcom_detail::assign;

namespace {

// A null set becomes the empty set, under which the whole text is one token and trimming removes
// nothing.
std::string_view set_of(const char* set) { return set != nullptr ? std::string_view(set) : ""; }

// A heap copy of `text` with its terminator; null when memory runs out.
char* heap_copy(std::string_view text) noexcept {
    auto* copy = static_cast<char*>(UpdcomUtilsMalloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Engine texts and memory.

void* UpdcomUtilsMalloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }

void UpdcomUtilsFree(void* block) { std::free(block); }

int UpdcomUtilsConvKXstringToTchar(char** out, const KX_string& text) {
    if (out == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // *out must be null or a heap block from these helpers, since it is freed before the copy; an
    // empty text leaves null, not an empty string.
    UpdcomUtilsFree(*out);
    *out = nullptr;
    if (text.empty()) return UPDATE_OK;
    *out = heap_copy(text.view());
    return *out != nullptr ? UPDATE_OK : UPDATE_ERR_NO_MEMORY;
}

int UpdcomUtilsConvFree(char** text) {
    if (text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    UpdcomUtilsFree(*text);
    *text = nullptr;
    return UPDATE_OK;
}

int UpdcomUtilsTcharFree(char** text) { return UpdcomUtilsConvFree(text); }

int UpdcomUtilsTcharCopy(char** out, const char* text) {
    if (out == nullptr || text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Copied before the old text is freed, so *out survives a failed allocation and `text` may
    // even be *out itself.
    char* copy = heap_copy(text);
    if (copy == nullptr) return UPDATE_ERR_NO_MEMORY;
    UpdcomUtilsFree(*out);
    *out = copy;
    return UPDATE_OK;
}

int StringToOSEncodedBuf(const KX_string& text, char** out) {
    if (out == nullptr) return EINVAL;
    *out = heap_copy(text.view());
    return *out != nullptr ? 0 : ENOMEM;
}

void ReleaseOSEncodedBuf(char** buffer) {
    if (buffer == nullptr) return;
    UpdcomUtilsFree(*buffer);
    *buffer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tokens and splitting.

KX_string Tokenizer(const KX_string& text, const char* token_set, KX_string* rest) {
    // Works like strtok over a KX_string: a non-empty `text` starts a new scan, and an empty one
    // continues with *rest. "a, b" with ", " gives "a" and rest ", b", then "b" and an empty rest.
    if (rest == nullptr) return KX_string();
    if (!text.empty()) *rest = text;
    const std::string_view separators = set_of(token_set);
    const std::string_view scan = rest->view();
    const size_t start = scan.find_first_not_of(separators);
    // Empty or all separators: no token and an emptied rest, which ends the callers' loops.
    if (start == std::string_view::npos) {
        *rest = KX_string();
        return KX_string();
    }
    size_t end = scan.find_first_of(separators, start);
    if (end == std::string_view::npos) end = scan.size();
    KX_string token = KX_string::from(scan.substr(start, end - start));
    // The rest keeps the separator that ended the token; the next call skips it.
    KX_string remainder = KX_string::from(scan.substr(end));
    *rest = std::move(remainder);
    return token;
}

int UpdcomUtilsStringSplitAtCstr(const KX_string& text, KX_string* first, KX_string* second,
                                 const char* token_set) {
    KX_string rest;
    KX_string one = Tokenizer(text, token_set, &rest);
    // Only two tokens are taken: "x y z" split at " " gives "x" and "y", and "z" is dropped.
    KX_string two = rest.empty() ? KX_string() : Tokenizer(KX_string(), token_set, &rest);
    if (first != nullptr) *first = std::move(one);
    if (second != nullptr) *second = std::move(two);
    return UPDATE_OK;
}

int UpdcomUtilsExtractData(const KX_string& text, KX_string* first, KX_string* second) {
    KX_string value;
    UpdcomUtilsStringSplitAtCstr(text, first, &value, ";");
    const size_t equals = value.view().find('=');
    // Keeps what follows the first "=", so "name;key=value" gives "name" and "value"; a part
    // without "=" is kept whole.
    if (equals != std::string_view::npos) value = KX_string::from(value.view().substr(equals + 1));
    if (second != nullptr) *second = std::move(value);
    return UPDATE_OK;
}

int UpdcomStringGetLeft(KX_string* out, const KX_string& text, const char* separator) {
    if (out == nullptr || separator == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const size_t at = text.view().find(separator);
    // A separator at position 0 would leave an empty left part, so it fails like a missing one.
    if (at == std::string_view::npos || at == 0) return UPDATE_ERR_INVALID_ARGUMENT;
    return assign(out, text.view().substr(0, at)) ? UPDATE_OK : UPDATE_ERR_NO_MEMORY;
}

int UpdcomStringGetRight(KX_string* out, const KX_string& text, const char* separator) {
    if (out == nullptr || separator == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const size_t at = text.view().find(separator);
    if (at == std::string_view::npos) return UPDATE_ERR_INVALID_ARGUMENT;
    const std::string_view right = text.view().substr(at + std::strlen(separator));
    // Both parts are taken around the first occurrence; an empty right part fails.
    if (right.empty()) return UPDATE_ERR_INVALID_ARGUMENT;
    return assign(out, right) ? UPDATE_OK : UPDATE_ERR_NO_MEMORY;
}

int UpdcomStringRemoveLast(KX_string* text, char ch) {
    if (text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Drops the last occurrence of ch and what follows; one at position 0 leaves the empty text.
    const size_t at = text->view().rfind(ch);
    if (at == std::string_view::npos) return UPDATE_OK;
    return assign(text, text->view().substr(0, at)) ? UPDATE_OK : UPDATE_ERR_NO_MEMORY;
}

int UpdcomPathUtilsRemoveCharsFromEnds(KX_string* text, const char* set, int mode) {
    if (text == nullptr || mode < 0 || mode > 2) return UPDATE_OK;
    const std::string_view chars = set_of(set);
    const std::string_view value = text->view();
    const size_t first = value.find_first_not_of(chars);
    if (first == std::string_view::npos) return UPDATE_OK;  // only characters of the set
    const size_t last = value.find_last_not_of(chars);
    // Mode 0 strips the set from the front, 1 from the back, 2 from both: "  ab " with " " gives
    // "ab ", "  ab" and "ab".
    const size_t begin = mode == 1 ? 0 : first;
    const size_t end = mode == 0 ? value.size() : last + 1;
    assign(text, value.substr(begin, end - begin));
    return UPDATE_OK;
}

// ---------------------------------------------------------------------------------------------
// String arrays.

int UpdcomUtilsInitStrArray(KX_strarray** out) {
    if (out == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    *out = KX_strarray_make(0);
    return *out != nullptr ? UPDATE_OK : UPDATE_ERR_NO_MEMORY;
}

int UpdcomUtilsUninitStrArray(KX_strarray** array) {
    if (array == nullptr || *array == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    KX_dynarray_destroy(*array);
    *array = nullptr;
    return UPDATE_OK;
}

int UpdcomUtilsAddElementsToStrArray(KX_strarray** array, const KX_string& text,
                                     const char* token_set, bool upper) {
    if (array == nullptr || *array == nullptr) return UPDATE_OK;
    KX_string rest;
    for (KX_string token = Tokenizer(text, token_set, &rest); !token.empty();
         token = Tokenizer(KX_string(), token_set, &rest)) {
        // Upper-casing happens before the duplicate test, so with `upper` "abc" and "ABC" become
        // one element.
        const KX_string element = upper ? KX_string_to_upper(token) : token;
        if (KX_dynarray_index_get(*array, element, false) == KX_STRARRAY_INVALID_INDEX) {
            KX_dynarray_add(*array, element);
        }
    }
    return UPDATE_OK;
}

// ---------------------------------------------------------------------------------------------
// Argument vectors.

namespace {

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

std::string_view strip_quotes(std::string_view argument) {
    // One leading and one trailing quote are removed independently; quotes inside stay.
    if (!argument.empty() && argument.front() == '"') argument.remove_prefix(1);
    if (!argument.empty() && argument.back() == '"') argument.remove_suffix(1);
    return argument;
}

}  // namespace

std::string_view UpdcomUtilsTrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

size_t UpdcomUtilsArgumentEnd(std::string_view line, size_t start) {
    size_t end = start;
    while (end < line.size() && !is_blank(line[end])) ++end;
    // A quote before the first blank makes the argument run past blanks up to the closing quote:
    // in `say "a b" c` from position 4 the end is 9, and the argument becomes a b.
    const size_t quote = line.find('"', start);
    if (quote == std::string_view::npos || quote >= end) return end;
    const size_t closing = line.find('"', quote + 1);
    // No closing quote yields npos, which the caller treats as an error.
    return closing == std::string_view::npos ? std::string_view::npos : closing + 1;
}

int UpdcomUtilsExtractArgs(const KX_string& command_line, int* count, char*** argv) {
    if (count == nullptr || argv == nullptr) return ENOMEM;
    *count = 0;
    *argv = static_cast<char**>(std::calloc(UPDCOM_MAX_ARGS + 1, sizeof(char*)));
    if (*argv == nullptr) return ENOMEM;
    const std::string_view line = command_line.view();
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        // On this and every later error return, *argv and the arguments copied so far stay
        // allocated and counted in *count, so the caller must still release them.
        if (pos == line.size()) return -1;  // the line ends in blanks
        const size_t end = UpdcomUtilsArgumentEnd(line, pos);
        if (end == std::string_view::npos) return -1;  // unclosed quote
        if (*count == UPDCOM_MAX_ARGS) return -1;
        char* argument = heap_copy(strip_quotes(line.substr(pos, end - pos)));
        if (argument == nullptr) return ENOMEM;
        (*argv)[(*count)++] = argument;
        pos = end;
    }
    (*argv)[*count] = nullptr;
    return 0;
}

int UpdcomUtilsReleaseArgs(int count, char*** argv) {
    if (argv == nullptr || *argv == nullptr) return EINVAL;
    // Arguments come from heap_copy and are freed with UpdcomUtilsFree; the block comes from
    // calloc and is freed with std::free. The count is capped at the array size.
    for (int i = 0; i < count && i < UPDCOM_MAX_ARGS; ++i) UpdcomUtilsFree((*argv)[i]);
    std::free(*argv);
    *argv = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Secrets.

KX_string UpdcomUtilsMaskUrlCredentials(const KX_string& url) {
    const std::string_view text = url.view();
    const size_t scheme = text.find("://");
    if (scheme == std::string_view::npos) return url;
    const size_t authority = scheme + 3;
    size_t end = text.find_first_of("/?#", authority);
    if (end == std::string_view::npos) end = text.size();
    // The last "@" of the authority ends the credentials (a password may hold "@" itself).
    const size_t at = text.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < authority) return url;
    const size_t colon = text.substr(0, at).find(':', authority);
    // Without ":" before the "@", only a user name is present and the URL is returned unchanged.
    // The first colon is used, so a colon inside the password is masked too.
    if (colon == std::string_view::npos) return url;
    // An empty text is the guard's result when memory runs out.
    return KX_guard_no_memory(KX_string(), [&] {
        std::string masked(text.substr(0, colon + 1));
        masked += "****";
        masked += text.substr(at);
        KX_string result;
        return assign(&result, masked) ? result : KX_string();
    });
}

// ---------------------------------------------------------------------------------------------
// Error texts and file headers.

int UpdcomGenericsAprStrErrorConvert(char** out, int status) {
    if (out == nullptr) return EINVAL;
    char buffer[255] = {};
    // The GNU form returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(status, buffer, sizeof buffer);
    // The text is copied into a fresh 256-byte block and cut if it is longer; any old *out is not
    // freed.
    auto* block = static_cast<char*>(UpdcomUtilsMalloc(256));
    if (block == nullptr) return ENOMEM;
    std::snprintf(block, 256, "%s", text != nullptr ? text : "");
    *out = block;
    return 0;
}

void UpdcomGenericsAprStrErrorFree(char** text) { ReleaseOSEncodedBuf(text); }

bool UpdcomGenericsReadFileHeader(const KX_string& path, KX_string* out) {
    if (out == nullptr || path.empty()) return false;
    const KX_unique_file file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    char header[4];
    // At most four bytes are appended to *out, which is not cleared first; an empty file returns
    // true with *out unchanged, and a read error returns false.
    const size_t got = std::fread(header, 1, sizeof header, file.get());
    if (got == 0 && std::ferror(file.get()) != 0) return false;
    if (got == 0) return true;
    return KX_string_append_char_buf(out, header, static_cast<uint32_t>(got));
}

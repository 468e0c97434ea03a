// Character-set conversions through iconv, the allocating wrappers and the UTF-8 counter.
#include "base/kx_charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <new>

#include "base/kx_no_memory.h"

namespace {

// Size of measure()'s stack buffer. Longer output is counted over several refills of it.
constexpr std::size_t kScratchSize = 4096;
// iconv_open reports failure with this value. The converter keeps no descriptor in that case, so
// is_open() is false.
const iconv_t kInvalidDescriptor = reinterpret_cast<iconv_t>(-1);
// iconv, wcsrtombs and mbstowcs all report failure as (size_t)-1.
constexpr std::size_t kIconvFailed = static_cast<std::size_t>(-1);

// Buffers from KX_conv_malloc go back through KX_conv_free, so a released buffer and a dropped one
// use the same allocator.
struct ConvFree {
    void operator()(char* pointer) const noexcept { KX_conv_free(pointer); }
};
using ConvBuffer = std::unique_ptr<char, ConvFree>;

// The text code set's name without allocating (valid until the locale changes).
const char* code_set_name() noexcept {
    // An empty or missing code-set name falls back to "US-ASCII".
    const char* name = nl_langinfo(CODESET);
    return name != nullptr && *name != '\0' ? name : "US-ASCII";
}

// Sizes above LONG_MAX become -1, so callers cannot mistake a wrapped-around count for a valid
// length.
long to_count(std::size_t n) {
    return n > static_cast<std::size_t>(std::numeric_limits<long>::max()) ? -1
                                                                           : static_cast<long>(n);
}

// A null destination only measures. Otherwise strncpy copies at most `size` bytes. For example,
// "hello" with size 3 writes "hel" with no terminator and returns 3.
long copy_text(char* destination, const char* source, std::size_t size) {
    if (source == nullptr) return -1;
    const std::size_t length = std::strlen(source);
    if (destination == nullptr) return to_count(length);
    std::strncpy(destination, source, size);
    return to_count(length < size ? length : size);
}

// Measures or converts `source` between two named sets; a copy when the names are equal.
long convert_named(char* destination, const char* source, std::size_t size, const char* from,
                   const char* to) {
    if (source == nullptr || from == nullptr || to == nullptr) return -1;
    // Equal names skip iconv entirely.
    if (std::strcmp(from, to) == 0) return copy_text(destination, source, size);
    KX_charset_converter converter(from, to);
    if (!converter.is_open()) return -1;
    // A null destination only measures the output. A destination converts into at most `size`
    // bytes.
    return destination != nullptr ? converter.convert_into(source, destination, size)
                                  : converter.measure(source);
}

// A new buffer of the outputs' allocator holding `text` and a terminator.
int allocate_copy(char** output, std::string_view text) {
    // KX_conv_malloc zero-fills, so the extra byte is already the terminator; only the text itself
    // is copied.
    ConvBuffer buffer(static_cast<char*>(KX_conv_malloc(text.size() + 1)));
    if (!buffer) return ENOMEM;
    std::memcpy(buffer.get(), text.data(), text.size());
    *output = buffer.release();
    return 0;
}

// Converts `text` from `from` to `to` into a new buffer of the outputs' allocator; a copy when
// the names are equal.
int allocate_converted(char** output, std::string_view text, const char* from, const char* to) {
    // *output is nulled first, so every later failure leaves it null.
    if (output == nullptr) return EINVAL;
    *output = nullptr;
    if (from == nullptr || to == nullptr) return EINVAL;
    // The allocating calls that pass "" for both names end up here as plain copies.
    if (std::strcmp(from, to) == 0) return allocate_copy(output, text);

    KX_charset_converter converter(from, to);
    // Two passes with one converter: measure the exact output length, then convert into a buffer
    // of that length plus one zeroed byte. If the converter failed to open, measure gives -1,
    // which becomes KX_ECONVERSION_FAILED.
    const long measured = converter.measure(text);
    if (measured < 0) return KX_ECONVERSION_FAILED;
    const auto size = static_cast<std::size_t>(measured);
    ConvBuffer buffer(static_cast<char*>(KX_conv_malloc(size + 1)));
    if (!buffer) return ENOMEM;
    // The converted text fills exactly `size` bytes, so convert_into writes no terminator. The
    // zeroed last byte from KX_conv_malloc ends the string. A length different from the measured
    // one counts as a failure.
    if (converter.convert_into(text, buffer.get(), size) != measured) return KX_ECONVERSION_FAILED;
    *output = buffer.release();
    return 0;
}

// The status for a null input; the output, when given, is set to null.
int reject_null_input(char** output) {
    if (output != nullptr) *output = nullptr;
    return EINVAL;
}

// The variable is emptied, then takes the converted text.
int convert_to_kxstring(KX_string* string, const char* source, const char* from) {
    if (string == nullptr) return EINVAL;
    // The source may point into the variable's own text: keep those bytes until it is converted.
    const KX_string keep = *string;
    // The variable is emptied before any check, so every failure, a null source included, leaves
    // it empty.
    KX_string_destroy(string);
    if (source == nullptr) return EINVAL;
    char* converted = nullptr;
    const int status = allocate_converted(&converted, source, from, code_set_name());
    if (status != 0) return status;
    ConvBuffer owner(converted);
    const std::size_t length = std::strlen(converted);
    // The append takes a 32-bit length, so longer results are refused, and are reported as ENOMEM
    // like a failed append.
    if (length > std::numeric_limits<uint32_t>::max()) return ENOMEM;
    return KX_string_append_char_buf(string, converted, static_cast<uint32_t>(length)) ? 0 : ENOMEM;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

KX_charset_converter::KX_charset_converter(const char* from, const char* to) {
    // Only a successful iconv_open stores a descriptor. Null names leave the converter closed.
    if (from == nullptr || to == nullptr) return;
    // iconv_open takes the target set first and the source set second.
    iconv_t descriptor = iconv_open(to, from);
    if (descriptor != kInvalidDescriptor) descriptor_ = descriptor;
}

KX_charset_converter::~KX_charset_converter() {
    if (descriptor_ != nullptr) iconv_close(static_cast<iconv_t>(descriptor_));
}

bool KX_charset_converter::is_open() const noexcept { return descriptor_ != nullptr; }

long KX_charset_converter::measure(std::string_view input) noexcept {
    if (descriptor_ == nullptr) return -1;
    auto cd = static_cast<iconv_t>(descriptor_);
    // Calling iconv with all null arguments resets the shift state, so state left by an earlier
    // call on this descriptor cannot change this result.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    // iconv's input parameter is non-const char**, although the input bytes are only read.
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char scratch[kScratchSize];
    std::size_t total = 0;
    // The text first, then the shift back to the initial state; each step runs again as long as
    // the scratch area fills up.
    for (bool flushing = false;;) {
        char* out = scratch;
        std::size_t out_left = sizeof scratch;
        // The flushing call passes no input, so iconv writes only the sequence that returns to the
        // initial shift state.
        const std::size_t result = flushing ? iconv(cd, nullptr, nullptr, &out, &out_left)
                                            : iconv(cd, &in, &in_left, &out, &out_left);
        // Bytes written count even when iconv stops with E2BIG. For example, 10000 output bytes
        // are counted as 4096, 4096, then 1808.
        total += sizeof scratch - out_left;
        if (result == kIconvFailed) {
            // Any error other than a full scratch area ends the measure, for example an invalid or
            // incomplete sequence.
            if (errno != E2BIG) return -1;
            continue;
        }
        if (flushing) break;
        flushing = true;
    }
    // Any unconverted input makes the measure fail.
    return in_left == 0 ? to_count(total) : -1;
}

long KX_charset_converter::convert_into(std::string_view input, char* destination,
                                        std::size_t size) noexcept {
    if (descriptor_ == nullptr || destination == nullptr) return -1;
    auto cd = static_cast<iconv_t>(descriptor_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char* out = destination;
    std::size_t out_left = size;
    // Output that does not fit in `size` bytes fails with E2BIG. There is no partial result.
    if (iconv(cd, &in, &in_left, &out, &out_left) == kIconvFailed || in_left != 0) return -1;
    // The shift-state flush needs room in the same destination.
    if (iconv(cd, nullptr, nullptr, &out, &out_left) == kIconvFailed) return -1;
    // A terminator is written only if room remains. The returned count excludes it. For example, 5
    // bytes of output with size 5 returns 5 and writes no terminator.
    if (out_left > 0) *out = '\0';
    return to_count(size - out_left);
}

bool KX_charset_converter::convert(std::string_view input, std::string* output) noexcept {
    if (output == nullptr) return false;
    // The string is sized to the measured length and filled in place. std::string supplies its own
    // terminator past that size.
    const long measured = measure(input);
    if (measured < 0) return false;
    // The guard turns an allocation failure in resize into a false result.
    return KX_guard_no_memory(false, [&] {
        output->resize(static_cast<std::size_t>(measured));
        return convert_into(input, output->data(), output->size()) == measured;
    });
}

// ---------------------------------------------------------------------------------------------

std::string KX_text_code_set() { return code_set_name(); }

// The text code set and the kx code set are treated as the same, so both directions copy bytes
// unchanged.
long KX_tcs_to_kxcs(char* destination, const char* source, std::size_t size) {
    return copy_text(destination, source, size);
}

long KX_kxcs_to_tcs(char* destination, const char* source, std::size_t size) {
    return copy_text(destination, source, size);
}

// Converts between the named set and the locale's code set, in the direction the name gives.
long KX_mbs_to_kxcs(char* destination, const char* source, std::size_t size, const char* from) {
    return convert_named(destination, source, size, from, code_set_name());
}

long KX_kxcs_to_mbs(char* destination, const char* source, std::size_t size, const char* to) {
    return convert_named(destination, source, size, code_set_name(), to);
}

long KX_wcs_to_kxcs(char* destination, const wchar_t* source, std::size_t size) {
    if (source == nullptr) return -1;
    std::mbstate_t state{};
    const wchar_t* cursor = source;
    // With a null destination, wcsrtombs measures the whole string. The count excludes the
    // terminator.
    const std::size_t produced =
        std::wcsrtombs(destination, &cursor, destination != nullptr ? size : 0, &state);
    return produced == kIconvFailed ? -1 : to_count(produced);
}

long KX_kxcs_to_wcs(wchar_t* destination, const char* source, std::size_t size) {
    if (source == nullptr) return -1;
    // mbstowcs counts wide characters, not bytes, and excludes the terminator.
    const std::size_t produced = std::mbstowcs(destination, source, size);
    return produced == kIconvFailed ? -1 : to_count(produced);
}

// ---------------------------------------------------------------------------------------------

int KX_conv_tcs_to_kxcs(char** output, const char* source) {
    if (source == nullptr) return reject_null_input(output);
    // Both names are "", so allocate_converted makes a plain allocated copy.
    return allocate_converted(output, source, "", "");
}

int KX_conv_kxcs_to_tcs(char** output, const char* source) {
    return KX_conv_tcs_to_kxcs(output, source);
}

int KX_conv_mbs_to_kxcs(char** output, const char* source, const char* from) {
    if (source == nullptr) return reject_null_input(output);
    return allocate_converted(output, source, from, code_set_name());
}

int KX_conv_kxcs_to_mbs(char** output, const char* source, const char* to) {
    if (source == nullptr) return reject_null_input(output);
    return allocate_converted(output, source, code_set_name(), to);
}

int KX_conv_tcs_to_kxstring(KX_string* string, const char* source) {
    return convert_to_kxstring(string, source, code_set_name());
}

int KX_conv_mbs_to_kxstring(KX_string* string, const char* source, const char* from) {
    return convert_to_kxstring(string, source, from);
}

int KX_conv_kxstring_to_tcs(char** output, const KX_string& string) {
    if (string.is_null()) return reject_null_input(output);
    return allocate_converted(output, string.view(), "", "");
}

int KX_conv_kxstring_to_mbs(char** output, const KX_string& string, const char* to) {
    if (string.is_null()) return reject_null_input(output);
    return allocate_converted(output, string.view(), code_set_name(), to);
}

// Zero-filling here is what lets allocate_copy and allocate_converted rely on the extra byte as
// the terminator. A zero size still asks calloc for one byte.
void* KX_conv_malloc(std::size_t size) { return std::calloc(size == 0 ? 1 : size, 1); }

void KX_conv_free(void* pointer) { std::free(pointer); }

// ---------------------------------------------------------------------------------------------

std::size_t utf8_strlen(const char* text) {
    if (text == nullptr) return 0;
    const std::size_t length = std::strlen(text);
    std::size_t count = 0;
    // The step is chosen from the lead byte alone, and continuation bytes are not checked. A
    // sequence cut short at the end moves past `length`, which ends the loop, and still counts as
    // one character.
    for (std::size_t position = 0; position < length; ++count) {
        const auto lead = static_cast<unsigned char>(text[position]);
        if ((lead & UTF8_1_BYTES_FLAG) == 0) {
            position += 1;
        } else if ((lead & UTF8_3_BYTES_FLAG) == UTF8_2_BYTES_FLAG) {
            position += 2;
        } else if ((lead & UTF8_4_BYTE_FLAG) == UTF8_3_BYTES_FLAG) {
            position += 3;
        } else {
            position += 4;
        }
    }
    return count;
}

// Message lookup: finding a record, formatting the arguments, inserting them into the text.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "base/kx_no_memory.h"
#include "logging/kxmres.h"
#include "logging/kxmres_detail.h"

namespace {
// Assembles four bytes with the first as the lowest: bytes 01 02 00 00 give 0x201, i.e. 513. No
// alignment is needed, so any table offset can be read.
uint32_t read_le32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Text of a printf-style conversion of one value, with a literal format of this file.
template <typename Value>
bool format_value(std::string* out, const char* format, Value value) {
    char text[64];
    // snprintf returns the length the whole conversion would need, so a result of 64 or more means
    // the text was cut.
    const int length = std::snprintf(text, sizeof text, format, value);
    if (length < 0) return false;
    // A cut result keeps the 63 bytes snprintf wrote before its terminator: the text is shortened,
    // not reported as an error.
    out->assign(text, static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length)
                                                                 : sizeof text - 1);
    return true;
}

// A first snprintf with no buffer measures the text. The string is then made one byte longer for
// snprintf's terminator, and that byte is dropped afterwards. A null pointer yields an empty text.
// A wide character the current locale cannot express makes snprintf fail, and then false is
// returned.
bool format_wide_string(std::string* out, const wchar_t* value) {
    if (value == nullptr) {
        out->clear();
        return true;
    }
    const int length = std::snprintf(nullptr, 0, "%ls", value);
    if (length < 0) return false;
    out->assign(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(out->data(), out->size(), "%ls", value);
    out->resize(static_cast<size_t>(length));
    return true;
}

// Takes one (type, value) pair from the list and formats it: 0, -5 for an unknown type, -1 when
// a wide value cannot be converted.
int format_argument(va_list* args, std::string* out) {
    // Each argument takes two slots of the list, the type code and then the value, so the type is
    // read first. An unknown type returns before its value is read, which leaves the list
    // unusable; callers stop at the first nonzero result.
    const int type = va_arg(*args, int);
    bool ok = true;
    switch (type) {
        case KXMRES_ARG_INT: ok = format_value(out, "%d", va_arg(*args, int)); break;
        case KXMRES_ARG_LONG: ok = format_value(out, "%li", va_arg(*args, long)); break;
        case KXMRES_ARG_ULONG: ok = format_value(out, "%lu", va_arg(*args, unsigned long)); break;
        // A char arrives promoted to int, so it is read as int and narrowed back.
        case KXMRES_ARG_CHAR: out->assign(1, static_cast<char>(va_arg(*args, int))); break;
        case KXMRES_ARG_WCHAR:
            ok = format_value(out, "%lc", static_cast<wint_t>(va_arg(*args, wint_t)));
            break;
        case KXMRES_ARG_STRING: {
            const char* value = va_arg(*args, const char*);
            out->assign(value != nullptr ? value : "");
            break;
        }
        case KXMRES_ARG_WSTRING: ok = format_wide_string(out, va_arg(*args, const wchar_t*)); break;
        default: return KXMRES_ERR_ARG_TYPE;
    }
    return ok ? 0 : KXMRES_ERR_GENERAL;
}

// Copies one text piece, converting it when the handle names both character sets.
// 0, or 255 when the piece does not fit or cannot be converted.
int copy_piece(std::string_view piece, char** cursor, size_t* room, iconv_t converter) {
    // On success the cursor moves to the end the conversion returns, so the next piece is appended
    // after this one. On failure the cursor is left where it was.
    char* end = kxmres_utf8_to_char(piece.data(), piece.size(), *cursor, room, converter);
    if (end == nullptr) return KXMRES_ERR_CONVERSION;
    *cursor = end;
    return 0;
}

int copy_bytes(std::string_view bytes, char** cursor, size_t* room) {
    // Arguments are given (iconv_t)-1, the same value compose holds when it has no converter, so
    // argument text is copied without the message's converter.
    return copy_piece(bytes, cursor, room, reinterpret_cast<iconv_t>(-1));
}
}  // namespace

namespace kxmres_detail {

// Each id owns KXMRES_RECORD_SIZE bytes at id × KXMRES_RECORD_SIZE. Bytes 0–3 hold the text offset
// (0 means no message), bytes 8–11 the text length and bytes 12–15 the argument count. After the
// text come pairs of a 4-byte argument number and a 4-byte byte position, ended by a 4-byte zero
// argument.
int find_message(const kxmres_handle* handle, int id, Message* message) {
    if (handle == nullptr || handle->kind != KXMRES_KIND_TABLE) return KXMRES_ERR_HANDLE;
    if (id < 0 || static_cast<uint32_t>(id) > handle->count) return KXMRES_ERR_NO_MESSAGE;
    const std::vector<unsigned char>& table = handle->table;
    // Computed in 64 bits so that a large id times the record size cannot wrap before the bounds
    // check.
    const uint64_t record = static_cast<uint64_t>(id) * KXMRES_RECORD_SIZE;
    if (record + KXMRES_RECORD_SIZE > table.size()) return KXMRES_ERR_NO_MESSAGE;
    const uint32_t data = read_le32(&table[record]);
    const uint32_t byte_length = read_le32(&table[record + 8]);
    if (data == 0) return KXMRES_ERR_NO_MESSAGE;
    // Tested as byte_length > size − data rather than data + byte_length > size, which could wrap.
    // The subtraction cannot go below zero because data ≤ size is checked first.
    if (data > table.size() || byte_length > table.size() - data) return KXMRES_ERR_FORMAT;

    // The view points into handle->table, is not null-terminated, and is valid only while the
    // handle lives.
    message->text = std::string_view(reinterpret_cast<const char*>(&table[data]), byte_length);
    message->argument_count = read_le32(&table[record + 12]);
    message->insertions.clear();
    uint64_t cursor = static_cast<uint64_t>(data) + byte_length;
    uint32_t last_position = 0;
    for (;;) {
        // Every read is bounds-checked, so a list with no zero terminator ends in
        // KXMRES_ERR_FORMAT rather than a read past the table.
        if (cursor + 4 > table.size()) return KXMRES_ERR_FORMAT;
        const uint32_t argument = read_le32(&table[cursor]);
        // Zero ends the list, so argument numbers start at 1; compose uses number − 1 as the
        // index.
        if (argument == 0) break;
        if (cursor + 8 > table.size()) return KXMRES_ERR_FORMAT;
        const uint32_t position = read_le32(&table[cursor + 4]);
        // Positions must not decrease but may repeat, so two arguments can go at one spot. compose
        // cuts the text between consecutive positions and relies on this order. Example: position
        // 5 followed by position 3 is rejected.
        if (position > byte_length || position < last_position) return KXMRES_ERR_FORMAT;
        // The guard's fallback false turns a failed push_back into KXMRES_ERR_GENERAL. On any
        // error the message is left partly filled and is not to be used.
        const bool stored = KX_guard_no_memory(false, [&] {
            message->insertions.push_back({argument, position});
            return true;
        });
        if (!stored) return KXMRES_ERR_GENERAL;
        last_position = position;
        cursor += 8;
    }
    return 0;
}

// There are two output modes. With output_size 0 the buffer is malloc'd and stored in *output, to
// be released with kxmres_free. Otherwise *output must point to output_size bytes.
int compose(const kxmres_handle* handle, const Message& message,
            const std::vector<std::string>& args, bool mismatch, char** output,
            size_t output_size) {
    if (output == nullptr || (output_size > 0 && *output == nullptr)) return KXMRES_ERR_GENERAL;

    // Every insertion point adds its argument: an argument used twice counts twice.
    size_t needed = message.text.size() + 1;
    for (const InsertionPoint& point : message.insertions) {
        // Insertions naming an argument beyond args add nothing and are also skipped when copying,
        // so missing arguments simply vanish. Example: a 15-byte text with one insertion of
        // argument 1 = "a.txt" needs 15 + 1 + 5 = 21 bytes.
        if (point.argument <= args.size()) needed += args[point.argument - 1].size();
    }

    char* buffer = nullptr;
    const bool allocated = output_size == 0;
    if (allocated) {
        buffer = static_cast<char*>(std::malloc(needed));
        if (buffer == nullptr) return KXMRES_ERR_GENERAL;
        output_size = needed;
    } else {
        // Nothing is written in this case. The caller gets the byte count, terminator included,
        // capped at INT32_MAX.
        if (output_size < needed) return static_cast<int>(needed > INT32_MAX ? INT32_MAX : needed);
        buffer = *output;
    }

    iconv_t converter = reinterpret_cast<iconv_t>(-1);
    const bool convert = !handle->source_charset.empty() && !handle->target_charset.empty();
    if (convert) {
        // libiconv_open takes the target set first and the source set second.
        converter = libiconv_open(handle->target_charset.c_str(), handle->source_charset.c_str());
    }

    char* cursor = buffer;
    size_t room = output_size - 1;  // the terminator always fits
    // If the converter failed to open, every copy is skipped, the output becomes an empty text,
    // and the result is KXMRES_ERR_CONVERSION.
    int status = convert && converter == reinterpret_cast<iconv_t>(-1) ? KXMRES_ERR_CONVERSION : 0;
    size_t position = 0;
    for (const InsertionPoint& point : message.insertions) {
        if (status != 0) break;
        // Each pass copies the text from the previous position up to this insertion, then the
        // argument; equal positions give an empty piece.
        status = copy_piece(message.text.substr(position, point.position - position), &cursor,
                            &room, converter);
        if (status == 0 && point.argument <= args.size()) {
            status = copy_bytes(args[point.argument - 1], &cursor, &room);
        }
        position = point.position;
    }
    if (status == 0) {
        status = copy_piece(message.text.substr(position), &cursor, &room, converter);
        if (status != 0) status = KXMRES_ERR_GENERAL;  // failure at the last piece
    }
    *cursor = '\0';
    if (converter != reinterpret_cast<iconv_t>(-1)) libiconv_close(converter);

    if (allocated) {
        // Only KXMRES_ERR_GENERAL frees the allocated buffer. After a conversion error, *output
        // still receives the partial, terminated text, and the caller must free it.
        if (status == KXMRES_ERR_GENERAL) {
            std::free(buffer);
            return status;
        }
        *output = buffer;
    }
    if (status != 0) return status;
    // The mismatch is reported only when composing succeeded.
    return mismatch ? KXMRES_ARG_COUNT_MISMATCH : 0;
}

}  // namespace kxmres_detail

// A negative arg_count counts as zero given arguments and always as a mismatch. Only the smaller
// of the given and expected counts is read. Example: a message expecting 2 called with 3 reads 2
// pairs and returns KXMRES_ARG_COUNT_MISMATCH with the full text. Called with 1, the insertions of
// argument 2 are left out.
int kxmres_vgetMessageA_mf(const kxmres_handle* handle, int id, int arg_count, char** output,
                           size_t output_size, va_list args) {
    kxmres_detail::Message message;
    const int found = kxmres_detail::find_message(handle, id, &message);
    if (found != 0) return found;
    const uint32_t given = arg_count > 0 ? static_cast<uint32_t>(arg_count) : 0;
    const bool mismatch = given != message.argument_count || arg_count < 0;
    const uint32_t used = given < message.argument_count ? given : message.argument_count;
    return KX_guard_no_memory(KXMRES_ERR_GENERAL, [&] {
        std::vector<std::string> formatted(used);
        va_list list;
        // Reading from a copy leaves the caller's list unconsumed.
        va_copy(list, args);
        int status = 0;
        for (uint32_t i = 0; i < used && status == 0; ++i) {
            status = format_argument(&list, &formatted[i]);
        }
        va_end(list);
        // A bad argument returns before compose, so *output is not touched.
        if (status != 0) return status;
        return kxmres_detail::compose(handle, message, formatted, mismatch, output, output_size);
    });
}

// After output_size come arg_count pairs of type code and value.
int kxmres_getMessageA_mf(const kxmres_handle* handle, int id, int arg_count, char** output,
                          size_t output_size, ...) {
    va_list args;
    va_start(args, output_size);
    const int result = kxmres_vgetMessageA_mf(handle, id, arg_count, output, output_size, args);
    va_end(args);
    return result;
}

int kxmres_cleanupA_mf(std::unique_ptr<kxmres_handle>* handle) {
    if (handle == nullptr || *handle == nullptr || (*handle)->kind != KXMRES_KIND_TABLE) {
        return KXMRES_ERR_HANDLE;
    }
    // Destroying the handle frees the table that every Message text view points into.
    handle->reset();
    return 0;
}

void kxmres_free(char* text) { std::free(text); }

// These checks return errno codes rather than KXMRES codes. Each later compose converts only when
// both names are non-empty, so empty strings turn conversion off.
int kxmres_set_charsets(kxmres_handle* handle, const char* source, const char* target) {
    if (handle == nullptr || handle->kind != KXMRES_KIND_TABLE) return KXMRES_ERR_HANDLE;
    if (source == nullptr || target == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        handle->source_charset = source;
        handle->target_charset = target;
        return 0;
    });
}

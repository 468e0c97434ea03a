// Character-set conversion of message text pieces.
#include <cerrno>
#include <cstring>

#include "logging/kxmres.h"

iconv_t libiconv_open(const char* to, const char* from) { return iconv_open(to, from); }

int libiconv_close(iconv_t converter) { return iconv_close(converter); }

size_t libiconv(iconv_t converter, char** in, size_t* in_left, char** out, size_t* out_left) {
    return iconv(converter, in, in_left, out, out_left);
}

char* kxmres_utf8_to_char(const char* source, size_t length, char* destination, size_t* room,
                          iconv_t converter) {
    // Null destination or room, or a null source with bytes to copy, gives null without writing.
    if (destination == nullptr || room == nullptr || (source == nullptr && length > 0)) {
        return nullptr;
    }
    // (iconv_t)-1, the value iconv_open returns on failure, means no converter: a plain copy.
    // Example: length 5 with *room 3 gives null and writes nothing.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        if (length > *room) return nullptr;
        if (length > 0) std::memcpy(destination, source, length);
        *room -= length;
        return destination + length;
    }
    char* in = const_cast<char*>(source);  // iconv's interface; the input is not written
    size_t in_left = length;
    char* out = destination;
    // in_left != 0 catches a partial conversion; iconv has already lowered *room and written into
    // destination by then.
    if (libiconv(converter, &in, &in_left, &out, room) == static_cast<size_t>(-1) ||
        in_left != 0) {
        return nullptr;
    }
    return out;
}

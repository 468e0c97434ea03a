/*
 * Fills message formats without printf: fill_message walks the format once, swapping each %s, %d
 * or %i for the next argument, and format_message first takes the locale catalog's translation,
 * else the format itself.
 */
#include "options/message_format.h"

#include "base/kx_locale.h"

namespace skarpel::options {

std::string fill_message(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(format.size() + 64);
    auto next_arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char ch = format[i];
        // A trailing '%' has no conversion character after it and is copied as is.
        if (ch != '%' || i + 1 == format.size()) {
            out += ch;
            continue;
        }
        const char conversion = format[i + 1];
        if (conversion == '%') {
            out += '%';
            ++i;
        } else if (conversion == 's' || conversion == 'd' || conversion == 'i') {
            if (next_arg != args.end()) out += *next_arg++;
            ++i;
        } else {
            // Only the '%' is written; the next pass copies the following character, so "%x" stays
            // "%x".
            out += ch;
        }
    }
    return out;
}

std::string format_message(const char* format, std::initializer_list<std::string_view> args) {
    const char* translated = KX_locale_translate(format);
    return fill_message(translated != nullptr ? translated : format, args);
}

}  // namespace skarpel::options

// Formatting of the library's messages. Message formats pass through the locale catalogs, so a
// translated format comes from outside the program: it is never handed to printf. Instead "%s",
// "%d" and "%i" are replaced, in order, by the given texts ("%%" gives "%"); any other "%"
// sequence is kept as it is, and a conversion without a matching argument becomes empty.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/kx_string.h"

namespace skarpel::options {

// Translates `format` with KX_locale_translate and fills in `args`. Throws std::bad_alloc.
std::string format_message(const char* format, std::initializer_list<std::string_view> args);

// The same without translation.
std::string fill_message(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace skarpel::options

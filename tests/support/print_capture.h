// Collects what a printf-style print callback writes, for tests of code that prints through one.
#pragma once

#include <string>

namespace skarpel::testing {

// The text the callback has collected so far; tests clear it before each call they check.
std::string& printed();

// A printf-like callback that appends its formatted text to printed(); returns the text's length.
int capture_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace skarpel::testing

// Writing KX_string text to files and consoles, and the size of the terminal.
#pragma once

#include <cstdio>

#include "base/kx_string.h"

// Write every byte of the string, repeating partial and interrupted writes; a stream is flushed
// afterwards, so that a failing write is reported here and the text shows at once. 0, or the
// errno of the first failing write (22 for a null stream). A null string writes nothing.
int KX_conv_file_write(int fd, const KX_string& string);
int KX_conv_file_write(std::FILE* file, const KX_string& string);
// The same for a console.
int KX_conv_console_write(int fd, const KX_string& string);
int KX_conv_console_write(std::FILE* file, const KX_string& string);

// The terminal size of standard output, or else the whole numbers in the environment variables
// "COLUMNS" and "LINES" (both needed). 0 with the size; -1 when it cannot be determined, leaving
// the outputs unchanged.
int KX_console_size_get(int* columns, int* rows);

// Temporary directories and free, random file names.
//
// Random characters come from the system's random source. A name that is free when it is made
// may be taken by the time it is used: open files made under such a name exclusively (O_EXCL).
#pragma once

#include <cstdint>

#include "base/kx_cstring.h"
#include "base/kx_string.h"

// Creates a fresh directory from a template ending in "XXXXXX", which is rewritten in place
// with the name made. 0, the error number (9 when the system gives none), 22 for a null or
// unfit template.
int KX_dir_mktemp(char* path_template);

// The temporary directory: the first usable one of $TMPDIR, $TMP, $TEMP, /tmp, /usr/tmp,
// /var/tmp and the current directory, without a trailing '/'; empty when none is usable.
KX_string KX_dir_get_temp();
KX_string KX_dir_get_temp_ex(KX_pool* pool);

// A free name "KX-tmp.XXXXXX" (X random) in directory (the temporary directory when empty).
// Where no file can be made there, the template followed by the process number and a counter
// from 000 to 3e7 (hexadecimal) gives the first name that is not a regular file; empty when all
// are taken.
KX_string KX_fn_create_temp_filename(const KX_string& directory);
// directory + '/' + `length` random letters and digits, free of any existing entry (directory:
// the temporary directory when empty). Empty for a length below 1, or when no free name turns
// up after many tries.
KX_string KX_filename_unique_pattern(const KX_string& directory, int32_t length);
// `length` random ASCII letters and digits into *out. The source needs no seeding: reseed is
// accepted and changes nothing. False for a null output or a negative length; *out is only
// changed on success.
bool KX_generate_random_name(KX_string* out, int32_t length, bool reseed);

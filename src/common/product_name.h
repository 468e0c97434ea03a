// The one-word product-name file.
#pragma once

#include "base/kx_string.h"

// The base library's "no read permission" status.
inline constexpr int UPDCOM_ENOREAD = 120170;
// Longest product name, in bytes.
inline constexpr int UPDCOM_MAX_PRODUCT_NAME = 64;

// Reads a product name of 1 to 64 printable, non-blank ASCII characters (nothing else, not even a
// line end) into *name. 0; 2 when the file does not exist; 120170 when it cannot be opened; 22
// when its content is not a valid name or an argument is null.
int UpdcomUtilsReadProductNameFile(const char* path, KX_string* name);

// Writing a whole buffer to a descriptor, repeating partial writes.
#pragma once

#include <cstddef>

// 0 when every byte was written, else the errno of the failing write.
int kx_write_all(int fd, const char* data, size_t size);

// Writing a whole buffer to a descriptor, repeating partial and interrupted writes.
#pragma once

#include <cstddef>

// 0 when every byte was written, else the errno of the failing write (EIO when a write took none).
int KX_write_all(int fd, const void* data, size_t size);

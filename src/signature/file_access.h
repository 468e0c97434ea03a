// File access of the signature checks: opening with the documented codes, sizes and positioned
// reads that do not move a shared file position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kx_unique_handle.h"

// Opens `path` for reading. Returns the descriptor, or -1 with code 1 (the file does not exist),
// 2 (it cannot be opened) or 4 (a null argument). The size is handed out in two 32-bit halves.
int OpenFileAndGetSize(const char* path, uint32_t* code, uint32_t* size, uint32_t* size_high);

// Size of a regular file; 0 for anything else (or when it cannot be asked).
uint64_t filelength(int fd);

// Reads up to `count` bytes at `offset` (retrying interrupted and partial reads). Returns the
// number of bytes read, which is below `count` only at the end of the file, or -1 on an error.
long long ReadAt(int fd, uint64_t offset, void* buffer, std::size_t count);

// True when exactly `count` bytes could be read at `offset`.
bool ReadExactlyAt(int fd, uint64_t offset, void* buffer, std::size_t count);

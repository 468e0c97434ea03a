// Helpers for zero-terminated byte strings and a small memory pool that owns what it hands out.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// An arena: every allocation lives until the pool is destroyed.
class KX_pool {
public:
    // n bytes that live as long as the pool; null when memory runs out.
    void* alloc(size_t n) noexcept;

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
};

// Creates a pool into *pool: 0, 22 for a null address, 12 when memory runs out.
int KX_pool_create(KX_pool** pool);
// Destroys a pool and everything allocated from it; a null pool is ignored.
void KX_pool_destroy(KX_pool* pool);
// n bytes from the pool; null for a null pool or when memory runs out.
void* KX_pool_alloc(KX_pool* pool, size_t n);

struct KX_pool_deleter {
    void operator()(KX_pool* pool) const noexcept { KX_pool_destroy(pool); }
};
using KX_pool_ptr = std::unique_ptr<KX_pool, KX_pool_deleter>;

// Zero-fills the size bytes of dst, then copies src. 0; 22 when dst or src is null, size is 0,
// or src with its terminator does not fit (dst then holds an empty text).
int KX_strcpy_s(char* dst, size_t size, const char* src);
// Zero-fills dst after its text, then appends src. 0; 22 when dst or src is null, dst holds no
// terminator within size bytes, or the joined text with its terminator does not fit.
int KX_strcat_s(char* dst, size_t size, const char* src);

// True for bytes 9-13 and 32, whatever the locale.
bool KX_isspace_posix(int ch);
// 'A'-'Z' become 'a'-'z'; every other byte is returned unchanged.
int KX_tolower_posix(int ch);

// *out receives n + 1 bytes from the pool: the first n bytes of src mapped through the locale's
// tolower/toupper, then a terminator. 0; 22 for a null or zero argument; 70022 when *out is
// already set; 12 when the pool allocation fails.
int KX_cstring_tolower(char** out, const char* src, size_t n, KX_pool* pool);
int KX_cstring_toupper(char** out, const char* src, size_t n, KX_pool* pool);

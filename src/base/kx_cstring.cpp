// Zero-terminated byte-string helpers and the memory pool.
#include "base/kx_cstring.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "base/kx_no_memory.h"

namespace {

// The status a pool-backed helper returns when *out already points somewhere.
constexpr int kStatusOutputInUse = 70022;

using CaseMap = int (*)(int);

// Checks run in this order: the arguments, then *out must still be null so an earlier result is
// not overwritten, then n + 1 must not wrap to zero, which happens only for the largest size_t.
// Each byte passes through unsigned char because tolower and toupper accept only unsigned-char
// values or EOF. A byte above 0x7F held in a signed char would otherwise arrive negative.
int map_into_pool(char** out, const char* src, size_t n, KX_pool* pool, CaseMap map) {
    if (out == nullptr || src == nullptr || n == 0 || pool == nullptr) return EINVAL;
    if (*out != nullptr) return kStatusOutputInUse;
    if (n == std::numeric_limits<size_t>::max()) return ENOMEM;
    auto* mapped = static_cast<char*>(pool->alloc(n + 1));
    if (mapped == nullptr) return ENOMEM;
    for (size_t i = 0; i < n; ++i) {
        mapped[i] = static_cast<char>(map(static_cast<unsigned char>(src[i])));
    }
    mapped[n] = '\0';
    *out = mapped;
    return 0;
}

// Plain wrappers give map_into_pool one CaseMap function pointer, instead of the address of the
// overloaded std::tolower or std::toupper.
int lower(int ch) { return std::tolower(ch); }
int upper(int ch) { return std::toupper(ch); }

}  // namespace

void* KX_pool::alloc(size_t n) noexcept {
    // A size beyond what can be allocated throws std::bad_array_new_length, a std::bad_alloc.
    return KX_guard_no_memory(nullptr, [&]() -> void* {
        // Every request becomes its own block kept in blocks_. A zero-byte request still gets one
        // byte, so the caller receives a distinct non-null address. The bytes are left
        // uninitialized.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(n == 0 ? 1 : n));
        return blocks_.back().get();
    });
}

int KX_pool_create(KX_pool** pool) {
    if (pool == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        *pool = std::make_unique<KX_pool>().release();
        return 0;
    });
}

void KX_pool_destroy(KX_pool* pool) {
    // Takes back the ownership handed out by KX_pool_create.
    std::unique_ptr<KX_pool> owned(pool);
}

void* KX_pool_alloc(KX_pool* pool, size_t n) {
    return pool == nullptr ? nullptr : pool->alloc(n);
}

int KX_strcpy_s(char* dst, size_t size, const char* src) {
    if (dst == nullptr || src == nullptr || size == 0) return EINVAL;
    // Zero-filling before the length check leaves dst as an empty text when src does not fit, and
    // supplies the terminator when it does. With size 4, "abc" fits and "abcd" is rejected.
    std::memset(dst, 0, size);
    const size_t length = std::strlen(src);
    if (length >= size) return EINVAL;
    std::memcpy(dst, src, length);
    return 0;
}

int KX_strcat_s(char* dst, size_t size, const char* src) {
    if (dst == nullptr || src == nullptr || size == 0) return EINVAL;
    const size_t used = strnlen(dst, size);
    if (used == size) return EINVAL;  // no terminator inside the buffer
    std::memset(dst + used, 0, size - used);
    const size_t length = std::strlen(src);
    if (length >= size - used) return EINVAL;
    std::memcpy(dst + used, src, length);
    return 0;
}

bool KX_isspace_posix(int ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

int KX_tolower_posix(int ch) { return ch >= 'A' && ch <= 'Z' ? ch + ('a' - 'A') : ch; }

int KX_cstring_tolower(char** out, const char* src, size_t n, KX_pool* pool) {
    return map_into_pool(out, src, n, pool, lower);
}

int KX_cstring_toupper(char** out, const char* src, size_t n, KX_pool* pool) {
    return map_into_pool(out, src, n, pool, upper);
}

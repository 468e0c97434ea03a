// KX_strarray: the KX_dynarray of KX_string values used for every list of texts.
//
// It is a copied pointer array: adding stores a shared copy of the given string, finding compares
// the text byte for byte, removing releases the array's copy. Use the KX_dynarray operations on
// it; the overloads below take a KX_string as the element argument. They refuse (false, -1) any
// array that is not a string array, and a null string value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kx_cstring.h"
#include "base/kx_dynarray.h"
#include "base/kx_string.h"

using KX_strarray = KX_dynarray;
using KX_strarray_ptr = KX_dynarray_ptr;

// Returned by searches that find nothing.
inline constexpr int32_t KX_STRARRAY_INVALID_INDEX = -1;

// A new, empty string array; of the flags only KX_DYNARRAY_LOCKED is taken. Null when memory
// or the lock cannot be had.
KX_strarray* KX_strarray_make(uint32_t flags);

// A shared copy of element i (the caller destroys it); KX_EMPTY_STRING past the count.
KX_string KX_strarray_item_get(const KX_strarray* arr, uint32_t i);
// Element i's text, valid while the element stays in the array; null past the count.
const char* KX_strarray_item_get_cstr(const KX_strarray* arr, uint32_t i);
// A private copy of element i; KX_EMPTY_STRING past the count.
KX_string KX_strarray_item_clone(const KX_strarray* arr, uint32_t i);

// Texts of a string array as plain C strings.
struct KX_cstrarray {
    char** strings;  // count text pointers, followed by one null pointer
    uint32_t count;
};

// Copies every element's text into the pool and fills out. 0; 22 for a null argument; 12 when
// the pool runs out of memory.
int KX_strarray_to_cstrarray(KX_cstrarray* out, const KX_strarray* arr, KX_pool* pool);

// The KX_dynarray operations with a string as element argument.
bool KX_dynarray_add(KX_strarray* arr, const KX_string& value);
bool KX_dynarray_addn(KX_strarray* arr, const KX_string& value, uint32_t n);
bool KX_dynarray_insert(KX_strarray* arr, const KX_string& value, uint32_t pos);
bool KX_dynarray_insertn(KX_strarray* arr, const KX_string& value, uint32_t pos, uint32_t n);
int32_t KX_dynarray_index_get(const KX_strarray* arr, const KX_string& value, bool from_end);
void KX_dynarray_remove(KX_strarray* arr, const KX_string& value);
bool KX_dynarray_count_set(KX_strarray* arr, uint32_t n, const KX_string& fill);

// Passing a string variable's address instead of its value is a mistake; refuse it at compile time.
bool KX_dynarray_add(KX_strarray* arr, const KX_string* value) = delete;
bool KX_dynarray_add(KX_strarray* arr, KX_string* value) = delete;
// A null element keeps its meaning (stored by plain pointer arrays, refused by the others).
inline bool KX_dynarray_add(KX_dynarray* arr, std::nullptr_t) {
    return KX_dynarray_add(arr, static_cast<const void*>(nullptr));
}

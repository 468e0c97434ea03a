// KX_dynarray: the base library's growable array, of fixed-size values or of pointers.
//
// A value array stores each element inline (element-size bytes per slot); a pointer array stores
// one pointer per slot. A pointer array may own its elements (they are handed to the destroy
// function when they leave the array) and may be copied (adding stores what the copy function
// makes of the given source; copied implies owned). A locked array holds its own mutex for the
// operations that change it; reads (item access, search, count, capacity) never lock.
//
// Element arguments: for a value array, a pointer to element-size bytes; for a plain pointer
// array, the pointer to store; for a copied array, the source handed to the copy function. A null
// element is accepted only by a pointer array that neither owns nor copies.
//
// Every operation accepts a null array and then returns its failure value.
#pragma once

#include <cstdint>
#include <memory>

// Flags of KX_dynarray_make and KX_dynarray_obj_make.
inline constexpr uint32_t KX_DYNARRAY_OWNED = 0x1;   // elements are destroyed when they leave
inline constexpr uint32_t KX_DYNARRAY_COPIED = 0x2;  // adding stores a copy; implies owned
inline constexpr uint32_t KX_DYNARRAY_LOCKED = 0x4;  // changing operations hold a mutex

// Kinds of array.
inline constexpr uint32_t KX_DYNARRAY_KIND_VALUE = 1;
inline constexpr uint32_t KX_DYNARRAY_KIND_POINTER = 2;

// Returned by KX_dynarray_index_get when nothing matches.
inline constexpr int32_t KX_DYNARRAY_INVALID_INDEX = -1;

// Makes the element stored for a source; null means failure.
using KX_dynarray_copy_fn = void* (*)(const void* source);
// Destroys an owned element.
using KX_dynarray_destroy_fn = void (*)(void* element);
// 0 when the stored element equals the searched one.
using KX_dynarray_compare_fn = int (*)(const void* stored, const void* searched);

struct KX_dynarray;

// A new, empty value array of element_size-byte slots. The owned bit is ignored for values;
// null for a zero size, the copied flag, or when memory or the lock cannot be had.
KX_dynarray* KX_dynarray_make(uint32_t element_size, uint32_t flags);
// A new, empty pointer array. Copied forces owned. Null when owned is asked without a destroy
// function, copied without both copy and destroy functions, or memory or the lock fails.
// Without a compare function, elements are compared by identity.
KX_dynarray* KX_dynarray_obj_make(uint32_t flags, KX_dynarray_copy_fn copy,
                                  KX_dynarray_destroy_fn destroy, KX_dynarray_compare_fn compare);
// Destroys owned elements and frees the array.
void KX_dynarray_destroy(KX_dynarray* arr);
// Destroys owned elements and frees the buffer; the array stays usable.
void KX_dynarray_destroy_ex(KX_dynarray* arr);
// Destroys owned elements and zero-fills the slots; the capacity stays.
void KX_dynarray_clear(KX_dynarray* arr);
// When the capacity is below n: empties the array (owned elements destroyed) and gives it n
// zeroed slots. False only for a null array or when memory runs out.
bool KX_dynarray_alloc(KX_dynarray* arr, uint32_t n);
// Capacity becomes count (the buffer is freed when empty); false when memory runs out.
bool KX_dynarray_shrink(KX_dynarray* arr);

// Count and capacity; -1 for a null array.
int32_t KX_dynarray_count_get(const KX_dynarray* arr);
int32_t KX_dynarray_size_get(const KX_dynarray* arr);
// True for a null or empty array.
bool KX_dynarray_is_empty(const KX_dynarray* arr);
// A value array gives the slot's address, a pointer array the stored pointer; null past count.
void* KX_dynarray_item_get(const KX_dynarray* arr, uint32_t i);
// The highest index whose element matches, or KX_DYNARRAY_INVALID_INDEX. The search always runs
// from the last element down; from_end is accepted for compatibility and changes nothing.
int32_t KX_dynarray_index_get(const KX_dynarray* arr, const void* element, bool from_end);

// Appends one or n elements (n copies for a copied array; the first failing copy stops the
// operation with false, keeping the elements added before it).
bool KX_dynarray_add(KX_dynarray* arr, const void* element);
bool KX_dynarray_addn(KX_dynarray* arr, const void* element, uint32_t n);
// Inserts one or n elements before position pos (pos == count appends; pos > count fails).
// All or nothing: a failing copy leaves the array as it was.
bool KX_dynarray_insert(KX_dynarray* arr, const void* element, uint32_t pos);
bool KX_dynarray_insertn(KX_dynarray* arr, const void* element, uint32_t pos, uint32_t n);

// Removes the element KX_dynarray_index_get finds.
void KX_dynarray_remove(KX_dynarray* arr, const void* element);
// Removes n elements from start; nothing happens unless start < count and start + n <= count.
void KX_dynarray_removeat(KX_dynarray* arr, uint32_t i);
void KX_dynarray_removeatn(KX_dynarray* arr, uint32_t start, uint32_t n);

// Grows the count to n by appending fill elements (capacity becomes exactly n when smaller);
// never shrinks, so n <= count gives true without change.
bool KX_dynarray_count_set(KX_dynarray* arr, uint32_t n, const void* fill);

// Makes dst a copy of src (kind, flags, functions and elements; dst keeps its own lock).
// False for different element sizes (dst unchanged) or when an element cannot be copied.
bool KX_dynarray_copy(KX_dynarray* dst, const KX_dynarray* src);
// A new array made like src and filled by KX_dynarray_copy; null on failure.
KX_dynarray* KX_dynarray_make_copy(const KX_dynarray* src);
// Not supported: does nothing and returns false.
bool KX_dynarray_merge(KX_dynarray* dst, const KX_dynarray* src);

// Owning handle for C++ callers.
struct KX_dynarray_deleter {
    void operator()(KX_dynarray* arr) const noexcept { KX_dynarray_destroy(arr); }
};
using KX_dynarray_ptr = std::unique_ptr<KX_dynarray, KX_dynarray_deleter>;

namespace kx_dynarray_detail {
// The copy function an array was made with (null for none or a null array).
KX_dynarray_copy_fn copy_function(const KX_dynarray* arr) noexcept;
}  // namespace kx_dynarray_detail

// Growable arrays of values or pointers.
#include "base/kx_dynarray.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "base/kx_no_memory.h"

namespace kx_dynarray_detail {
// The slots live in a malloc block so that growing can use realloc, which moves large blocks
// by remapping pages instead of copying them.
struct FreeBuffer {
    // Releases with std::free, matching the calloc and realloc that produce every buffer.
    void operator()(std::byte* bytes) const noexcept { std::free(bytes); }
};
using Buffer = std::unique_ptr<std::byte, FreeBuffer>;
}  // namespace kx_dynarray_detail

// buffer holds capacity slots of element_size bytes. The first count slots are in use and the rest
// are kept zero. copy, destroy and compare are consulted only for pointer arrays, and mutex is
// null for unlocked arrays.
struct KX_dynarray {
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint32_t element_size = 0;
    kx_dynarray_detail::Buffer buffer;  // capacity slots; slots past count are zero
    uint32_t kind = KX_DYNARRAY_KIND_VALUE;
    uint32_t flags = 0;
    KX_dynarray_copy_fn copy = nullptr;
    KX_dynarray_destroy_fn destroy = nullptr;
    KX_dynarray_compare_fn compare = nullptr;
    std::unique_ptr<std::mutex> mutex;  // present for locked arrays
};

namespace {

constexpr uint32_t kKnownFlags = KX_DYNARRAY_OWNED | KX_DYNARRAY_COPIED | KX_DYNARRAY_LOCKED;
constexpr uint32_t kFirstSlots = 16;
constexpr uint32_t kSmallCapacity = 15;
constexpr uint32_t kMaxStep = 4096;
// Counts and capacities are reported as signed 32-bit numbers.
constexpr uint64_t kMaxSlots = std::numeric_limits<int32_t>::max();

bool is_pointer_array(const KX_dynarray* arr) { return arr->kind == KX_DYNARRAY_KIND_POINTER; }

bool owns_elements(const KX_dynarray* arr) {
    return is_pointer_array(arr) && (arr->flags & KX_DYNARRAY_OWNED) != 0;
}

bool copies_elements(const KX_dynarray* arr) {
    return is_pointer_array(arr) && (arr->flags & KX_DYNARRAY_COPIED) != 0;
}

// Only a pointer array that neither owns nor copies may store a null element.
bool element_accepted(const KX_dynarray* arr, const void* element) {
    if (element != nullptr) return true;
    return is_pointer_array(arr) && (arr->flags & (KX_DYNARRAY_OWNED | KX_DYNARRAY_COPIED)) == 0;
}

size_t bytes_of(const KX_dynarray* arr, uint32_t slots) {
    // Widens to size_t before multiplying, so the product is not formed in 32 bits; 70,000 slots
    // of 70,000 bytes would wrap there.
    return size_t{slots} * arr->element_size;
}

std::byte* slot_of(const KX_dynarray* arr, uint32_t i) {
    return arr->buffer.get() + bytes_of(arr, i);
}

void* pointer_at(const KX_dynarray* arr, uint32_t i) {
    void* stored = nullptr;
    // Pointer slots are read and written with memcpy rather than through a cast of the byte
    // buffer, so no void* object has to exist at the slot address.
    std::memcpy(&stored, slot_of(arr, i), sizeof stored);
    return stored;
}

void set_pointer(KX_dynarray* arr, uint32_t i, const void* element) {
    std::memcpy(slot_of(arr, i), &element, sizeof element);
}

std::unique_lock<std::mutex> lock_array(const KX_dynarray* arr) {
    // An unlocked array gets an empty unique_lock, so callers hold the result the same way in both
    // cases; a real lock is released when the caller's scope ends.
    if (arr->mutex == nullptr) return {};
    return std::unique_lock<std::mutex>(*arr->mutex);
}

void destroy_elements(KX_dynarray* arr, uint32_t start, uint32_t n) {
    if (!owns_elements(arr)) return;
    for (uint32_t i = start; i < start + n; ++i) {
        void* element = pointer_at(arr, i);
        if (element != nullptr) arr->destroy(element);
    }
}

void clear_elements(KX_dynarray* arr) {
    destroy_elements(arr, 0, arr->count);
    // With count back at 0 every slot must be zero again, so the whole buffer is wiped.
    if (arr->buffer != nullptr) std::memset(arr->buffer.get(), 0, bytes_of(arr, arr->capacity));
    arr->count = 0;
}

void free_buffer(KX_dynarray* arr) {
    clear_elements(arr);
    arr->buffer.reset();
    arr->capacity = 0;
}

// A zeroed buffer of `slots` slots, or null when memory runs out.
kx_dynarray_detail::Buffer zeroed_buffer(const KX_dynarray* arr, uint64_t slots) {
    // Zero slots or counts above kMaxSlots give no buffer, so a capacity always fits the signed
    // report. calloc hands the slots back already zeroed.
    if (slots == 0 || slots > kMaxSlots) return nullptr;
    return kx_dynarray_detail::Buffer(
        static_cast<std::byte*>(std::calloc(static_cast<size_t>(slots), arr->element_size)));
}

// Gives the buffer `capacity` (>= count) slots, keeping the elements and zeroing new slots;
// unchanged on failure.
bool resize_buffer(KX_dynarray* arr, uint64_t capacity) {
    if (capacity == 0 || capacity > kMaxSlots) return false;
    const auto slots = static_cast<uint32_t>(capacity);
    if (arr->buffer == nullptr) {
        arr->buffer = zeroed_buffer(arr, slots);
        if (arr->buffer == nullptr) return false;
        arr->capacity = slots;
        return true;
    }
    // On failure realloc leaves the old block intact, so the array keeps its elements and
    // capacity. KX_dynarray_shrink also comes through here, and then no slot needs zeroing.
    void* resized = std::realloc(arr->buffer.get(), bytes_of(arr, slots));
    if (resized == nullptr) return false;
    (void)arr->buffer.release();  // realloc took the old block
    arr->buffer.reset(static_cast<std::byte*>(resized));
    if (slots > arr->capacity) {
        // Slots added by realloc hold unspecified bytes; zeroing them keeps every slot past count
        // zero.
        std::memset(slot_of(arr, arr->capacity), 0, bytes_of(arr, slots - arr->capacity));
    }
    arr->capacity = slots;
    return true;
}

// Ensures room for n more elements. Growth is proportional: 16 slots for small arrays, then half
// the capacity, at most 4,096 slots at a time.
bool make_room(KX_dynarray* arr, uint32_t n) {
    if (arr->count != arr->capacity && arr->capacity - arr->count >= n) return true;
    if (arr->buffer == nullptr) return resize_buffer(arr, std::max(n, kFirstSlots));
    // Example: capacity 16, count 16, n 1 gives step min(8, 4096) = 8 and capacity 24. Capacity
    // 10,000 grows by 4,096. Capacity 5, as KX_dynarray_count_set can leave it, grows by 16 to 21.
    // When n exceeds the step, n wins. An array without a buffer that asks for 3 gets 16 slots.
    const uint32_t step =
        arr->capacity <= kSmallCapacity ? kFirstSlots : std::min(arr->capacity / 2, kMaxStep);
    return resize_buffer(arr, uint64_t{arr->capacity} + std::max(n, step));
}

// A value element that lies inside the array's own buffer would move while the array grows or
// shifts; such an element is read into `keep` first and taken from there. False without memory.
bool keep_stable(const KX_dynarray* arr, const void** element, std::vector<std::byte>& keep) {
    // Pointer arrays store the pointer value itself, so only a value element whose address lies
    // inside the current buffer needs copying. Such an element can come, for example, from
    // KX_dynarray_item_get on this array. realloc or memmove could otherwise change or free those
    // bytes before they are read.
    if (is_pointer_array(arr) || arr->buffer == nullptr) return true;
    const auto* begin = arr->buffer.get();
    const auto* at = static_cast<const std::byte*>(*element);
    if (at < begin || at >= begin + bytes_of(arr, arr->capacity)) return true;
    return KX_guard_no_memory(false, [&] {
        keep.assign(at, at + arr->element_size);
        *element = keep.data();
        return true;
    });
}

// Writes the element made from `element` into slot i (which is free); false when a copy fails.
bool store_element(KX_dynarray* arr, uint32_t i, const void* element) {
    // A copied array stores what copy makes of the source, a plain pointer array the source
    // pointer, and a value array element_size bytes read from it. Only the first branch can fail.
    if (copies_elements(arr)) {
        void* made = arr->copy(element);
        if (made == nullptr) return false;
        set_pointer(arr, i, made);
    } else if (is_pointer_array(arr)) {
        set_pointer(arr, i, element);
    } else {
        std::memcpy(slot_of(arr, i), element, arr->element_size);
    }
    return true;
}

bool add_elements(KX_dynarray* arr, const void* element, uint32_t n) {
    if (!element_accepted(arr, element)) return false;
    if (n == 0) return true;
    // keep must outlive the loop, since element may now point into it. Each element is stored at
    // count and count grows after it, so a failing copy returns with the earlier elements kept.
    std::vector<std::byte> keep;
    if (!keep_stable(arr, &element, keep) || !make_room(arr, n)) return false;
    for (uint32_t k = 0; k < n; ++k) {
        if (!store_element(arr, arr->count, element)) return false;
        ++arr->count;
    }
    return true;
}

// The n elements a copied array stores for one source, made before the array changes so that
// a failing copy leaves it untouched. Empty (with false) on failure.
bool make_copies(const KX_dynarray* arr, const void* element, uint32_t n,
                 std::vector<void*>& made) {
    // Copies are collected before the array is touched. A null copy, or a memory failure that the
    // guard turns into false, ends the collection. Every copy made so far is then destroyed, and
    // made is left empty.
    const bool copied = KX_guard_no_memory(false, [&] {
        made.reserve(n);
        for (uint32_t k = 0; k < n; ++k) {
            void* copy = arr->copy(element);
            if (copy == nullptr) return false;
            made.push_back(copy);
        }
        return true;
    });
    if (copied) return true;
    for (void* copy : made) arr->destroy(copy);
    made.clear();
    return false;
}

bool insert_elements(KX_dynarray* arr, const void* element, uint32_t pos, uint32_t n) {
    if (!element_accepted(arr, element) || pos > arr->count) return false;
    if (n == 0) return true;
    std::vector<void*> copies;
    std::vector<std::byte> keep;
    if (copies_elements(arr)) {
        if (!make_copies(arr, element, n, copies)) return false;
    } else {
        if (!keep_stable(arr, &element, keep)) return false;
    }
    // Room is made only after the copies exist. If growing fails, those copies are destroyed here,
    // so the array is unchanged and nothing leaks.
    if (!make_room(arr, n)) {
        for (void* copy : copies) arr->destroy(copy);
        return false;
    }
    // Shifts the count - pos tail slots up by n. Example: count 5, pos 2, n 3 moves slots 2-4 to
    // 5-7, then slots 2-4 receive the new elements. With pos == count nothing moves.
    std::memmove(slot_of(arr, pos + n), slot_of(arr, pos), bytes_of(arr, arr->count - pos));
    for (uint32_t k = 0; k < n; ++k) {
        if (!copies.empty()) {
            set_pointer(arr, pos + k, copies[k]);
        } else {
            store_element(arr, pos + k, element);
        }
    }
    arr->count += n;
    return true;
}

void remove_elements(KX_dynarray* arr, uint32_t start, uint32_t n) {
    // Written as n > count - start so that start + n cannot overflow; start 3 with n 4,294,967,295
    // is rejected instead of wrapping. After the tail moves down, the n slots freed at the end are
    // zeroed.
    if (start >= arr->count || n > arr->count - start) return;
    destroy_elements(arr, start, n);
    std::memmove(slot_of(arr, start), slot_of(arr, start + n),
                 bytes_of(arr, arr->count - start - n));
    arr->count -= n;
    std::memset(slot_of(arr, arr->count), 0, bytes_of(arr, n));
}

bool element_matches(const KX_dynarray* arr, uint32_t i, const void* element) {
    // Value elements match byte for byte over element_size. Pointer elements match through
    // compare(stored, searched) when one was given, else by address.
    if (!is_pointer_array(arr)) return std::memcmp(slot_of(arr, i), element, arr->element_size) == 0;
    if (arr->compare != nullptr) return arr->compare(pointer_at(arr, i), element) == 0;
    return pointer_at(arr, i) == element;
}

// A new array record, or null when memory or the mutex cannot be had.
KX_dynarray* new_array(uint32_t kind, uint32_t element_size, uint32_t flags) {
    // If either allocation throws, the unique_ptr frees the partly built record before the null
    // fallback is returned.
    return KX_guard_no_memory(nullptr, [&] {
        auto arr = std::make_unique<KX_dynarray>();
        arr->kind = kind;
        arr->element_size = element_size;
        arr->flags = flags;
        if ((flags & KX_DYNARRAY_LOCKED) != 0) arr->mutex = std::make_unique<std::mutex>();
        return arr.release();
    });
}

}  // namespace

KX_dynarray* KX_dynarray_make(uint32_t element_size, uint32_t flags) {
    // Values are stored inline, so they can be neither owned nor copied.
    if (element_size == 0 || (flags & KX_DYNARRAY_COPIED) != 0) return nullptr;
    return new_array(KX_DYNARRAY_KIND_VALUE, element_size,
                     flags & kKnownFlags & ~KX_DYNARRAY_OWNED);
}

KX_dynarray* KX_dynarray_obj_make(uint32_t flags, KX_dynarray_copy_fn copy,
                                  KX_dynarray_destroy_fn destroy, KX_dynarray_compare_fn compare) {
    flags &= kKnownFlags;
    // Copied forces owned before the checks, so copied without a destroy function is refused as
    // well.
    if ((flags & KX_DYNARRAY_COPIED) != 0) flags |= KX_DYNARRAY_OWNED;
    if ((flags & KX_DYNARRAY_OWNED) != 0 && destroy == nullptr) return nullptr;
    if ((flags & KX_DYNARRAY_COPIED) != 0 && copy == nullptr) return nullptr;
    KX_dynarray* arr = new_array(KX_DYNARRAY_KIND_POINTER, sizeof(void*), flags);
    if (arr == nullptr) return nullptr;
    arr->copy = copy;
    arr->destroy = destroy;
    arr->compare = compare;
    return arr;
}

void KX_dynarray_destroy(KX_dynarray* arr) {
    if (arr == nullptr) return;
    std::unique_ptr<KX_dynarray> owned(arr);
    {
        // The lock lives in this inner scope so it is released before owned deletes the record
        // and, with it, the mutex the lock refers to.
        auto lock = lock_array(arr);
        free_buffer(arr);
    }
}

void KX_dynarray_destroy_ex(KX_dynarray* arr) {
    if (arr == nullptr) return;
    // Unlike KX_dynarray_destroy, the record and its mutex stay. Only the elements and the buffer
    // go, leaving capacity 0.
    auto lock = lock_array(arr);
    free_buffer(arr);
}

void KX_dynarray_clear(KX_dynarray* arr) {
    if (arr == nullptr) return;
    auto lock = lock_array(arr);
    clear_elements(arr);
}

bool KX_dynarray_alloc(KX_dynarray* arr, uint32_t n) {
    if (arr == nullptr) return false;
    auto lock = lock_array(arr);
    if (arr->capacity >= n) return true;
    // The new buffer is obtained before the old elements are cleared, so a failed allocation
    // leaves the array untouched. Existing elements are never carried over.
    kx_dynarray_detail::Buffer fresh = zeroed_buffer(arr, n);
    if (fresh == nullptr) return false;
    clear_elements(arr);
    arr->buffer = std::move(fresh);
    arr->capacity = n;
    return true;
}

bool KX_dynarray_shrink(KX_dynarray* arr) {
    if (arr == nullptr) return false;
    auto lock = lock_array(arr);
    if (arr->count == arr->capacity) return true;
    if (arr->count == 0) {
        free_buffer(arr);
        return true;
    }
    return resize_buffer(arr, arr->count);
}

int32_t KX_dynarray_count_get(const KX_dynarray* arr) {
    return arr == nullptr ? -1 : static_cast<int32_t>(arr->count);
}

int32_t KX_dynarray_size_get(const KX_dynarray* arr) {
    return arr == nullptr ? -1 : static_cast<int32_t>(arr->capacity);
}

bool KX_dynarray_is_empty(const KX_dynarray* arr) { return arr == nullptr || arr->count == 0; }

void* KX_dynarray_item_get(const KX_dynarray* arr, uint32_t i) {
    if (arr == nullptr || i >= arr->count) return nullptr;
    return is_pointer_array(arr) ? pointer_at(arr, i) : slot_of(arr, i);
}

int32_t KX_dynarray_index_get(const KX_dynarray* arr, const void* element, bool /*from_end*/) {
    if (arr == nullptr || !element_accepted(arr, element)) return KX_DYNARRAY_INVALID_INDEX;
    // The post-decrement test visits count - 1 down to 0 with an unsigned index, and runs no
    // iteration for an empty array.
    for (uint32_t i = arr->count; i-- > 0;) {
        if (element_matches(arr, i, element)) return static_cast<int32_t>(i);
    }
    return KX_DYNARRAY_INVALID_INDEX;
}

bool KX_dynarray_add(KX_dynarray* arr, const void* element) {
    return KX_dynarray_addn(arr, element, 1);
}

bool KX_dynarray_addn(KX_dynarray* arr, const void* element, uint32_t n) {
    if (arr == nullptr) return false;
    auto lock = lock_array(arr);
    return add_elements(arr, element, n);
}

bool KX_dynarray_insert(KX_dynarray* arr, const void* element, uint32_t pos) {
    return KX_dynarray_insertn(arr, element, pos, 1);
}

bool KX_dynarray_insertn(KX_dynarray* arr, const void* element, uint32_t pos, uint32_t n) {
    if (arr == nullptr) return false;
    auto lock = lock_array(arr);
    return insert_elements(arr, element, pos, n);
}

void KX_dynarray_remove(KX_dynarray* arr, const void* element) {
    const int32_t index = KX_dynarray_index_get(arr, element, true);
    if (index != KX_DYNARRAY_INVALID_INDEX) KX_dynarray_removeat(arr, static_cast<uint32_t>(index));
}

void KX_dynarray_removeat(KX_dynarray* arr, uint32_t i) { KX_dynarray_removeatn(arr, i, 1); }

void KX_dynarray_removeatn(KX_dynarray* arr, uint32_t start, uint32_t n) {
    if (arr == nullptr) return;
    auto lock = lock_array(arr);
    remove_elements(arr, start, n);
}

bool KX_dynarray_count_set(KX_dynarray* arr, uint32_t n, const void* fill) {
    if (arr == nullptr || !element_accepted(arr, fill)) return false;
    auto lock = lock_array(arr);
    // The capacity is set to exactly n first, so make_room inside add_elements finds room and adds
    // no growth step. Example: count 2, capacity 4, n 10 gives capacity 10 and eight fill
    // elements.
    if (n <= arr->count) return true;
    if (arr->capacity < n && !resize_buffer(arr, n)) return false;
    return add_elements(arr, fill, n - arr->count);
}

bool KX_dynarray_copy(KX_dynarray* dst, const KX_dynarray* src) {
    if (dst == nullptr || src == nullptr) return false;
    if (dst == src) return true;
    if (dst->element_size != src->element_size) return false;
    // An owned source whose elements are not copies can only be duplicated by its copy function.
    const bool duplicate = owns_elements(src) && !copies_elements(src);
    if (duplicate && src->copy == nullptr) return false;

    // Only dst is locked; src is read as it stands. dst keeps its own locked bit, because its
    // mutex was made, or not, when dst was created.
    auto lock = lock_array(dst);
    free_buffer(dst);
    dst->kind = src->kind;
    dst->flags = (src->flags & ~KX_DYNARRAY_LOCKED) | (dst->flags & KX_DYNARRAY_LOCKED);
    dst->copy = src->copy;
    dst->destroy = src->destroy;
    dst->compare = src->compare;
    if (src->count == 0) return true;
    if (!resize_buffer(dst, src->count)) return false;

    // For a copied source, dst now copies too, so add_elements passes each stored element through
    // the copy function and dst owns the results. A failure stops with the elements already added
    // kept.
    if (copies_elements(src)) {
        for (uint32_t i = 0; i < src->count; ++i) {
            if (!add_elements(dst, pointer_at(src, i), 1)) return false;
        }
    } else if (duplicate) {
        // For an owned, uncopied source, each element is duplicated with the source's copy
        // function and stored directly, since dst does not copy on add. On a null copy,
        // clear_elements destroys the duplicates made so far.
        for (uint32_t i = 0; i < src->count; ++i) {
            void* copy = src->copy(pointer_at(src, i));
            if (copy == nullptr) {
                clear_elements(dst);
                return false;
            }
            set_pointer(dst, dst->count++, copy);
        }
    } else {
        // Value bytes or unowned pointers are copied as they are, so both arrays then hold the
        // same pointers.
        std::memcpy(dst->buffer.get(), src->buffer.get(), bytes_of(src, src->count));
        dst->count = src->count;
    }
    return true;
}

KX_dynarray* KX_dynarray_make_copy(const KX_dynarray* src) {
    if (src == nullptr) return nullptr;
    // The matching constructor receives src's flags and functions, so a locked src yields a locked
    // copy with its own mutex. If filling fails, the handle destroys the partial array along with
    // any owned elements.
    KX_dynarray_ptr made(is_pointer_array(src)
                             ? KX_dynarray_obj_make(src->flags, src->copy, src->destroy,
                                                    src->compare)
                             : KX_dynarray_make(src->element_size, src->flags));
    if (made == nullptr || !KX_dynarray_copy(made.get(), src)) return nullptr;
    return made.release();
}

bool KX_dynarray_merge(KX_dynarray* /*dst*/, const KX_dynarray* /*src*/) { return false; }

namespace kx_dynarray_detail {

KX_dynarray_copy_fn copy_function(const KX_dynarray* arr) noexcept {
    return arr == nullptr ? nullptr : arr->copy;
}

}  // namespace kx_dynarray_detail

// The array of KX_string values.
//
// Each slot holds one counted reference to a string block: the copy function takes a reference
// to the caller's block, the destroy function gives it back.
#include "base/kx_strarray.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// Elements are stored as untyped pointers; each one is the address of a string block.
KX_string_block* block_of(const void* element) {
    return static_cast<KX_string_block*>(const_cast<void*>(element));
}

// A stored (or searched) block seen as a KX_string without touching its reference count.
class BorrowedString {
public:
    // adopt wraps the block without raising its count, and the destructor detaches it with
    // release() so the count is not lowered either; the element is only looked at.
    explicit BorrowedString(const void* element) : value_(KX_string::adopt(block_of(element))) {}
    ~BorrowedString() { (void)value_.release(); }
    BorrowedString(const BorrowedString&) = delete;
    BorrowedString& operator=(const BorrowedString&) = delete;
    const KX_string& get() const { return value_; }

private:
    KX_string value_;
};

// make_copy shares the caller's block and raises its count; release() then hands that one
// reference over to the array. An empty source stores the block of a default value instead.
void* copy_string(const void* source) {
    return KX_string_make_copy(BorrowedString(source).get()).release();
}

// Adopting takes over the array's reference, and destroying the adopted value gives it back,
// freeing the block once no other holder is left.
void destroy_string(void* element) {
    KX_string taken = KX_string::adopt(block_of(element));
    KX_string_destroy(&taken);
}

// The order comes from KX_string_cmp on the two borrowed values; neither reference count changes.
int compare_strings(const void* stored, const void* searched) {
    return KX_string_cmp(BorrowedString(stored).get(), BorrowedString(searched).get());
}

// A string array is recognised by its copy function, so a plain KX_dynarray passed to the string
// overloads is refused.
bool is_string_array(const KX_dynarray* arr) {
    return arr != nullptr && kx_dynarray_detail::copy_function(arr) == &copy_string;
}

// The element argument for a string, or null when the array or the value cannot take it.
const void* string_element(const KX_dynarray* arr, const KX_string& value) {
    // The string's block is passed as the element, and the array's copy function then takes its
    // own reference to it.
    return is_string_array(arr) ? value.block() : nullptr;
}

// Element i of a string array, or null.
const void* string_at(const KX_strarray* arr, uint32_t i) {
    return is_string_array(arr) ? KX_dynarray_item_get(arr, i) : nullptr;
}

}  // namespace

KX_strarray* KX_strarray_make(uint32_t flags) {
    // Only the lock flag is kept from the caller. COPIED is always set, so every element goes
    // through copy_string and destroy_string.
    return KX_dynarray_obj_make((flags & KX_DYNARRAY_LOCKED) | KX_DYNARRAY_COPIED, &copy_string,
                                &destroy_string, &compare_strings);
}

KX_string KX_strarray_item_get(const KX_strarray* arr, uint32_t i) {
    const void* element = string_at(arr, i);
    // Copying out of the borrowed value raises the count, so the caller owns one reference and
    // must destroy it.
    return element == nullptr ? KX_string() : BorrowedString(element).get();
}

const char* KX_strarray_item_get_cstr(const KX_strarray* arr, uint32_t i) {
    const void* element = string_at(arr, i);
    // The pointer points into the stored block and stays valid only while the array keeps that
    // element.
    return element == nullptr ? nullptr : BorrowedString(element).get().c_str();
}

KX_string KX_strarray_item_clone(const KX_strarray* arr, uint32_t i) {
    const void* element = string_at(arr, i);
    return element == nullptr ? KX_string() : KX_string_make_clone(BorrowedString(element).get());
}

int KX_strarray_to_cstrarray(KX_cstrarray* out, const KX_strarray* arr, KX_pool* pool) {
    if (out == nullptr || !is_string_array(arr) || pool == nullptr) return EINVAL;
    const auto count = static_cast<uint32_t>(KX_dynarray_count_get(arr));
    // One pool block for the pointers and one for all the texts.
    size_t text_bytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        text_bytes += BorrowedString(KX_dynarray_item_get(arr, i)).get().size() + 1;
    }
    // The count is widened to size_t so that count + 1 cannot wrap, and the one extra slot holds
    // the null end pointer. Example: elements "ab" and "c" need 3 pointers and 5 text bytes.
    auto** strings = static_cast<char**>(pool->alloc((size_t{count} + 1) * sizeof(char*)));
    auto* text = static_cast<char*>(pool->alloc(text_bytes));
    // On failure out is left unset.
    if (strings == nullptr || text == nullptr) return ENOMEM;
    for (uint32_t i = 0; i < count; ++i) {
        // The second pass walks the same elements as the first, so each text and its terminator
        // fit the bytes counted there.
        const std::string_view value = BorrowedString(KX_dynarray_item_get(arr, i)).get().view();
        std::memcpy(text, value.data(), value.size());
        text[value.size()] = '\0';
        strings[i] = text;
        text += value.size() + 1;
    }
    strings[count] = nullptr;
    out->strings = strings;
    out->count = count;
    return 0;
}

bool KX_dynarray_add(KX_strarray* arr, const KX_string& value) {
    return KX_dynarray_addn(arr, value, 1);
}

bool KX_dynarray_addn(KX_strarray* arr, const KX_string& value, uint32_t n) {
    const void* element = string_element(arr, value);
    // A null element means the array is not a string array, and the generic addn is then never
    // called.
    return element != nullptr && KX_dynarray_addn(arr, element, n);
}

bool KX_dynarray_insert(KX_strarray* arr, const KX_string& value, uint32_t pos) {
    return KX_dynarray_insertn(arr, value, pos, 1);
}

bool KX_dynarray_insertn(KX_strarray* arr, const KX_string& value, uint32_t pos, uint32_t n) {
    const void* element = string_element(arr, value);
    return element != nullptr && KX_dynarray_insertn(arr, element, pos, n);
}

int32_t KX_dynarray_index_get(const KX_strarray* arr, const KX_string& value, bool from_end) {
    const void* element = string_element(arr, value);
    // A non-string array gives -1, the same value as not found.
    if (element == nullptr) return KX_STRARRAY_INVALID_INDEX;
    return KX_dynarray_index_get(arr, element, from_end);
}

void KX_dynarray_remove(KX_strarray* arr, const KX_string& value) {
    const void* element = string_element(arr, value);
    if (element != nullptr) KX_dynarray_remove(arr, element);
}

bool KX_dynarray_count_set(KX_strarray* arr, uint32_t n, const KX_string& fill) {
    const void* element = string_element(arr, fill);
    // A non-string array is refused with false, before the generic count_set is reached.
    return element != nullptr && KX_dynarray_count_set(arr, n, element);
}

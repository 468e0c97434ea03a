// The update library's list of strings.
#include "base/cupdcom_string_list.h"

#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "base/kx_no_memory.h"

struct CupdcomStringList {
    std::vector<KX_string> items;
};

// Ownership passes to the caller through release(). The list must be freed with
// CupdcomStringListUninit. An allocation failure inside the guard becomes ENOMEM.
int CupdcomStringListInit(CupdcomStringList** list) {
    if (list == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        *list = std::make_unique<CupdcomStringList>().release();
        return 0;
    });
}

int CupdcomStringListAddElement(CupdcomStringList* list, const KX_string* string) {
    // A null string is refused, so the list never holds one. Duplicates are not checked.
    if (list == nullptr || string == nullptr || string->is_null()) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        list->items.push_back(KX_string_make_copy(*string));
        return 0;
    });
}

// A linear scan that returns the first match. A duplicate added later under any case is never
// reported.
int32_t CupdcomStringListIndexGet(const CupdcomStringList* list, const KX_string* string) {
    if (list == nullptr || string == nullptr || string->is_null()) {
        return UPD_STRING_LIST_INVALID_INDEX;
    }
    for (size_t i = 0; i < list->items.size(); ++i) {
        if (KX_string_cmp_nocase(list->items[i], *string) == 0) return static_cast<int32_t>(i);
    }
    return UPD_STRING_LIST_INVALID_INDEX;
}

int32_t CupdcomStringListCountGet(const CupdcomStringList* list) {
    if (list == nullptr) return UPD_STRING_LIST_INVALID_INDEX;
    return static_cast<int32_t>(list->items.size());
}

// The unique_ptr deletes the list when it leaves scope. *list is nulled so that a second call
// returns EINVAL instead of freeing the list twice.
int CupdcomStringListUninit(CupdcomStringList** list) {
    if (list == nullptr || *list == nullptr) return EINVAL;
    std::unique_ptr<CupdcomStringList> owned(*list);
    *list = nullptr;
    return 0;
}

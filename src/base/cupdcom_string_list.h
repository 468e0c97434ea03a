// CupdcomStringList: the update library's small list of strings, searched without regard to case.
#pragma once

#include <cstdint>

#include "base/kx_string.h"

// Returned by CupdcomStringListIndexGet when nothing matches, and as the count of a null list.
inline constexpr int32_t UPD_STRING_LIST_INVALID_INDEX = -1;

struct CupdcomStringList;

// Makes an empty list into *list. 0; 22 for a null address; 12 when memory runs out.
int CupdcomStringListInit(CupdcomStringList** list);
// Appends a shared copy of *string. 0; 22 for a null list or string; 12 when memory runs out.
int CupdcomStringListAddElement(CupdcomStringList* list, const KX_string* string);
// Index of the first element equal to *string ignoring case, or UPD_STRING_LIST_INVALID_INDEX.
int32_t CupdcomStringListIndexGet(const CupdcomStringList* list, const KX_string* string);
// Number of elements; UPD_STRING_LIST_INVALID_INDEX for a null list.
int32_t CupdcomStringListCountGet(const CupdcomStringList* list);
// Releases the strings and the list and sets *list to null. 0; 22 when list or *list is null.
int CupdcomStringListUninit(CupdcomStringList** list);

// String arrays and the update library's string list.
#include "base/kx_strarray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cupdcom_string_list.h"

namespace {

// Builds a string array owned by KX_strarray_ptr, expecting each add to succeed.
KX_strarray_ptr strings(std::initializer_list<const char*> texts) {
    KX_strarray_ptr arr(KX_strarray_make(0));
    for (const char* text : texts) EXPECT_TRUE(KX_dynarray_add(arr.get(), KX_string::from(text)));
    return arr;
}

// The count is an int32_t while the item getter takes a uint32_t, hence the cast.
std::vector<std::string> texts_of(const KX_strarray* arr) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < KX_dynarray_count_get(arr); ++i) {
        texts.emplace_back(KX_strarray_item_get_cstr(arr, static_cast<uint32_t>(i)));
    }
    return texts;
}

// addn stores two references to the same block, raising refcount from 1 to 3. item_get hands out
// that same block, and it is destroyed before the counts are checked. item_clone gives a separate
// block. Removing one element gives 2, and releasing the array gives 1.
TEST(KxStrarray, StoresSharedCopiesAndReleasesThem) {
    KX_string value = KX_string::from("shared");
    KX_strarray_ptr arr(KX_strarray_make(0));
    ASSERT_TRUE(KX_dynarray_addn(arr.get(), value, 2));
    EXPECT_EQ(value.block()->refcount, 3);

    KX_string item = KX_strarray_item_get(arr.get(), 1);
    EXPECT_EQ(item.block(), value.block());
    KX_string clone = KX_strarray_item_clone(arr.get(), 1);
    EXPECT_EQ(clone, "shared");
    EXPECT_NE(clone.block(), value.block());
    KX_string_destroy(&item);

    KX_dynarray_removeat(arr.get(), 0);
    EXPECT_EQ(value.block()->refcount, 2);
    arr.reset();
    EXPECT_EQ(value.block()->refcount, 1);
}

// An empty text is held as the shared g_StringEmpty block, and searching for KX_EMPTY_STRING finds
// it at index 0.
TEST(KxStrarray, EmptyStringsAreStoredAsTheEmptyValue) {
    KX_strarray_ptr arr = strings({"", "x"});
    EXPECT_EQ(KX_dynarray_count_get(arr.get()), 2);
    EXPECT_EQ(KX_strarray_item_get(arr.get(), 0).block(), &g_StringEmpty);
    EXPECT_EQ(KX_dynarray_index_get(arr.get(), KX_EMPTY_STRING, false), 0);
}

// A null pointer and a null KX_string are refused by both add and insert, and the array keeps its
// single item.
TEST(KxStrarray, NullElementIsRefused) {
    KX_strarray_ptr arr = strings({"a"});
    EXPECT_FALSE(KX_dynarray_add(arr.get(), nullptr));
    EXPECT_FALSE(KX_dynarray_add(arr.get(), KX_string(nullptr)));
    EXPECT_FALSE(KX_dynarray_insert(arr.get(), KX_string(nullptr), 0));
    EXPECT_EQ(texts_of(arr.get()), (std::vector<std::string>{"a"}));
}

// Matching is by text, not by block, and is case-sensitive. With either value of the flag the
// match reported is index 2, and remove drops that later "dup", keeping the first.
TEST(KxStrarray, EqualTextsAreFoundAndRemovedFromTheEnd) {
    KX_strarray_ptr arr = strings({"dup", "other", "dup", "last"});
    const KX_string dup = KX_string::from("dup");  // a different block with equal text
    for (bool from_end : {false, true}) {
        EXPECT_EQ(KX_dynarray_index_get(arr.get(), dup, from_end), 2);
    }
    EXPECT_EQ(KX_dynarray_index_get(arr.get(), KX_string::from("DUP"), false),
              KX_STRARRAY_INVALID_INDEX);
    KX_dynarray_remove(arr.get(), dup);
    EXPECT_EQ(texts_of(arr.get()), (std::vector<std::string>{"dup", "other", "last"}));
}

// Indexes at or past the count and a null array give the empty block from item_get and item_clone
// and null from item_get_cstr.
TEST(KxStrarray, ItemsBeyondTheCount) {
    KX_strarray_ptr arr = strings({"one"});
    struct Case { const KX_strarray* arr; uint32_t i; };
    for (const Case c : {Case{arr.get(), 1}, Case{arr.get(), 99}, Case{nullptr, 0}}) {
        EXPECT_EQ(KX_strarray_item_get(c.arr, c.i).block(), &g_StringEmpty);
        EXPECT_EQ(KX_strarray_item_get_cstr(c.arr, c.i), nullptr);
        EXPECT_EQ(KX_strarray_item_clone(c.arr, c.i).block(), &g_StringEmpty);
    }
}

// A plain array made with null callbacks refuses the KX_string overloads. A raw pointer can still
// be added, but item_get_cstr still returns null for it.
TEST(KxStrarray, StringOperationsRefuseOtherArrays) {
    KX_dynarray_ptr plain(KX_dynarray_obj_make(0, nullptr, nullptr, nullptr));
    const KX_string text = KX_string::from("x");
    EXPECT_FALSE(KX_dynarray_add(plain.get(), text));
    EXPECT_EQ(KX_dynarray_index_get(plain.get(), text, false), KX_STRARRAY_INVALID_INDEX);
    EXPECT_EQ(KX_dynarray_count_get(plain.get()), 0);
    ASSERT_TRUE(KX_dynarray_add(plain.get(), static_cast<const void*>(&text)));
    EXPECT_EQ(KX_strarray_item_get_cstr(plain.get(), 0), nullptr);
}

// count_set grows the array from 2 to 4 and fills the new slots with "z". The copy shares blocks
// with its source (item 0 is the same block) and keeps its texts after the source is released.
TEST(KxStrarray, InsertCountSetAndCopy) {
    KX_strarray_ptr arr = strings({"b"});
    ASSERT_TRUE(KX_dynarray_insert(arr.get(), KX_string::from("a"), 0));
    ASSERT_TRUE(KX_dynarray_count_set(arr.get(), 4, KX_string::from("z")));
    EXPECT_EQ(texts_of(arr.get()), (std::vector<std::string>{"a", "b", "z", "z"}));

    KX_strarray_ptr copy(KX_dynarray_make_copy(arr.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(texts_of(copy.get()), texts_of(arr.get()));
    EXPECT_EQ(KX_strarray_item_get(copy.get(), 0).block(), KX_strarray_item_get(arr.get(), 0).block());
    arr.reset();
    EXPECT_EQ(texts_of(copy.get()), (std::vector<std::string>{"a", "b", "z", "z"}));
}

// The output is terminated by a null entry after the last string. Its texts are copied into the
// pool, so they outlive the source array. Any null argument gives 22, and an empty array gives
// count 0.
TEST(KxStrarray, ToCstrarray) {
    KX_pool pool;
    KX_strarray_ptr arr = strings({"alpha", "", "gamma"});
    KX_cstrarray out{};
    ASSERT_EQ(KX_strarray_to_cstrarray(&out, arr.get(), &pool), 0);
    ASSERT_EQ(out.count, 3u);
    EXPECT_STREQ(out.strings[0], "alpha");
    EXPECT_STREQ(out.strings[1], "");
    EXPECT_STREQ(out.strings[2], "gamma");
    EXPECT_EQ(out.strings[3], nullptr);
    arr.reset();
    EXPECT_STREQ(out.strings[2], "gamma");  // the texts live in the pool

    KX_strarray_ptr empty(KX_strarray_make(0));
    EXPECT_EQ(KX_strarray_to_cstrarray(&out, empty.get(), &pool), 0);
    EXPECT_EQ(out.count, 0u);
    EXPECT_EQ(KX_strarray_to_cstrarray(nullptr, empty.get(), &pool), 22);
    EXPECT_EQ(KX_strarray_to_cstrarray(&out, nullptr, &pool), 22);
    EXPECT_EQ(KX_strarray_to_cstrarray(&out, empty.get(), nullptr), 22);
}

// Adding takes a reference, so abc goes from refcount 1 to 2. Lookup ignores case ("ABC" and
// "OTHER" are found) but needs the whole text ("ab" is not found). Uninit releases the references
// and sets the caller's pointer to null.
TEST(CupdcomStringList, AddFindAndRelease) {
    CupdcomStringList* list = nullptr;
    ASSERT_EQ(CupdcomStringListInit(&list), 0);
    const KX_string abc = KX_string::from("abc");
    const KX_string other = KX_string::from("other");
    ASSERT_EQ(CupdcomStringListAddElement(list, &abc), 0);
    ASSERT_EQ(CupdcomStringListAddElement(list, &KX_EMPTY_STRING), 0);
    ASSERT_EQ(CupdcomStringListAddElement(list, &other), 0);
    EXPECT_EQ(abc.block()->refcount, 2);
    EXPECT_EQ(CupdcomStringListCountGet(list), 3);

    struct Case { const char* text; int32_t index; };
    for (const Case c : {Case{"ABC", 0}, Case{"abc", 0}, Case{"", 1}, Case{"OTHER", 2},
                         Case{"ab", UPD_STRING_LIST_INVALID_INDEX}}) {
        const KX_string searched = KX_string::from(c.text);
        EXPECT_EQ(CupdcomStringListIndexGet(list, &searched), c.index) << c.text;
    }

    ASSERT_EQ(CupdcomStringListUninit(&list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(abc.block()->refcount, 1);
}

// Every entry point refuses null with 22 or the invalid index. Uninit also refuses a pointer to a
// null list.
TEST(CupdcomStringList, NullArguments) {
    const KX_string text = KX_string::from("x");
    CupdcomStringList* list = nullptr;
    EXPECT_EQ(CupdcomStringListInit(nullptr), 22);
    EXPECT_EQ(CupdcomStringListAddElement(nullptr, &text), 22);
    EXPECT_EQ(CupdcomStringListIndexGet(nullptr, &text), UPD_STRING_LIST_INVALID_INDEX);
    // A null list has no elements; it never reports a count.
    EXPECT_EQ(CupdcomStringListCountGet(nullptr), UPD_STRING_LIST_INVALID_INDEX);
    EXPECT_EQ(CupdcomStringListUninit(nullptr), 22);
    EXPECT_EQ(CupdcomStringListUninit(&list), 22);
    ASSERT_EQ(CupdcomStringListInit(&list), 0);
    EXPECT_EQ(CupdcomStringListAddElement(list, nullptr), 22);
    EXPECT_EQ(CupdcomStringListIndexGet(list, nullptr), UPD_STRING_LIST_INVALID_INDEX);
    EXPECT_EQ(CupdcomStringListUninit(&list), 0);
}

}  // namespace

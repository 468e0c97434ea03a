// Growable arrays: growth steps, element rules, ownership, copying and locking.
#include "base/kx_dynarray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Makes a value array of 4-byte elements with no flags, the kind most tests here use; the smart
// pointer releases it when it leaves scope.
KX_dynarray_ptr int_array() { return KX_dynarray_ptr(KX_dynarray_make(sizeof(int32_t), 0)); }

// Reads element i as an int32; the pointer is dereferenced unchecked, so i must be below the
// count.
int32_t int_at(const KX_dynarray* arr, uint32_t i) {
    return *static_cast<const int32_t*>(KX_dynarray_item_get(arr, i));
}

std::vector<int32_t> ints_of(const KX_dynarray* arr) {
    std::vector<int32_t> values;
    // The index is signed because the count getter returns int32_t, which is -1 for a null array.
    for (int32_t i = 0; i < KX_dynarray_count_get(arr); ++i) {
        values.push_back(int_at(arr, static_cast<uint32_t>(i)));
    }
    return values;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void.
KX_dynarray_ptr ints(std::initializer_list<int32_t> values) {
    KX_dynarray_ptr arr = int_array();
    for (int32_t v : values) EXPECT_TRUE(KX_dynarray_add(arr.get(), &v));
    return arr;
}

// Elements of owned pointer arrays are slots of this pool; the functions record what they do.
struct Tracker {
    // Holds 64 fixed slots that tracked_copy hands out in order through used; at() throws past the
    // end instead of writing out of range.
    std::vector<int> values = std::vector<int>(64);
    std::vector<const void*> destroyed;
    int copies_left = 1000;  // the copy function fails once this reaches 0
    // Index of the next slot tracked_copy will fill.
    int used = 0;
};
// The fixture sets this for the length of one test, and all three callbacks read it, so they must
// only run inside a TrackedArrayTest.
Tracker* g_tracker = nullptr;

void* tracked_copy(const void* source) {
    // Post-decrement: with copies_left at 2, the first two calls succeed and the third returns
    // null, so a test can make a copy fail at a chosen point.
    if (g_tracker->copies_left-- <= 0) return nullptr;
    int* made = &g_tracker->values.at(static_cast<size_t>(g_tracker->used++));
    *made = *static_cast<const int*>(source);
    return made;
}
// Records the pointer only; slots stay in the pool, so tests check which elements were destroyed,
// and in what order, by address.
void tracked_destroy(void* element) { g_tracker->destroyed.push_back(element); }
// Answers only equal or not, 0 on a match and 1 otherwise, which is all that search and remove
// use.
int compare_ints(const void* stored, const void* searched) {
    return *static_cast<const int*>(stored) == *static_cast<const int*>(searched) ? 0 : 1;
}

class TrackedArrayTest : public ::testing::Test {
protected:
    // Points the global at this test's tracker before the body runs so the callbacks reach it;
    // TearDown clears it again.
    void SetUp() override { g_tracker = &tracker; }
    void TearDown() override { g_tracker = nullptr; }
    Tracker tracker;
};

TEST(KxDynarray, GrowthSteps) {
    KX_dynarray_ptr arr = int_array();
    EXPECT_EQ(KX_dynarray_size_get(arr.get()), 0);
    struct Step { int adds; int32_t capacity; };
    int added = 0;
    // Once the first 16 slots are used, each expected capacity is 1.5 times the last: 16 to 24 at
    // the 17th add, 24 to 36 at the 25th, 36 to 54 at the 37th.
    for (const Step step : {Step{1, 16}, Step{16, 16}, Step{17, 24}, Step{25, 36}, Step{37, 54}}) {
        for (; added < step.adds; ++added) ASSERT_TRUE(KX_dynarray_add(arr.get(), &added));
        EXPECT_EQ(KX_dynarray_size_get(arr.get()), step.capacity) << step.adds << " adds";
    }
    // Element 36 holds 36 because added serves as both loop counter and stored value.
    EXPECT_EQ(int_at(arr.get(), 36), 36);

    KX_dynarray_ptr large = int_array();
    const int32_t zero = 0;
    ASSERT_TRUE(KX_dynarray_count_set(large.get(), 10000, &zero));
    EXPECT_EQ(KX_dynarray_size_get(large.get()), 10000);
    ASSERT_TRUE(KX_dynarray_add(large.get(), &zero));
    // Growing by half at 10000 slots would add 5000, but the expected step here is 4096.
    EXPECT_EQ(KX_dynarray_size_get(large.get()), 10000 + 4096);
}

TEST(KxDynarray, AddingItsOwnElementSurvivesGrowth) {
    KX_dynarray_ptr arr = int_array();
    // Sixteen adds fill the first capacity exactly, so the next add must reallocate.
    for (int32_t i = 0; i < 16; ++i) ASSERT_TRUE(KX_dynarray_add(arr.get(), &i));
    // The source points into the very buffer being reallocated; index 16 only ends up holding 5 if
    // the value is taken before the old block goes.
    ASSERT_TRUE(KX_dynarray_add(arr.get(), KX_dynarray_item_get(arr.get(), 5)));
    // Puts 40 copies of element 0 at the front: 17 + 40 = 57 elements. Old index 16 moves to 56,
    // the copies fill 0..39, and old elements 0 and 1 land at 40 and 41.
    ASSERT_TRUE(KX_dynarray_insertn(arr.get(), KX_dynarray_item_get(arr.get(), 0), 0, 40));
    EXPECT_EQ(KX_dynarray_count_get(arr.get()), 57);
    EXPECT_EQ(int_at(arr.get(), 56), 5);
    EXPECT_EQ(int_at(arr.get(), 39), 0);
    EXPECT_EQ(int_at(arr.get(), 41), 1);
}

TEST(KxDynarray, InsertAndRemovePositions) {
    struct Case { const char* what; uint32_t start; uint32_t n; std::vector<int32_t> after; };
    // A range that runs past the count is rejected whole, not clipped. Start 3 with n 2 on four
    // elements removes nothing, while start 2 with n 2 removes the last two.
    const std::vector<Case> removals = {
        {"middle", 1, 2, {1, 4}},
        {"up to the end", 2, 2, {1, 2}},
        {"beyond the end", 3, 2, {1, 2, 3, 4}},
        {"start at count", 4, 1, {1, 2, 3, 4}},
        {"nothing", 0, 0, {1, 2, 3, 4}},
    };
    for (const Case& c : removals) {
        KX_dynarray_ptr arr = ints({1, 2, 3, 4});
        KX_dynarray_removeatn(arr.get(), c.start, c.n);
        EXPECT_EQ(ints_of(arr.get()), c.after) << c.what;
    }

    KX_dynarray_ptr arr = ints({1, 2});
    const int32_t nine = 9;
    // {1,2} becomes {1,2,9,9}; the front insert then gives {9,1,2,9,9}, and position 6 lies past
    // the count of 5.
    EXPECT_TRUE(KX_dynarray_insertn(arr.get(), &nine, 2, 2));  // at count: appends
    EXPECT_TRUE(KX_dynarray_insert(arr.get(), &nine, 0));
    EXPECT_FALSE(KX_dynarray_insert(arr.get(), &nine, 6));  // beyond count
    EXPECT_EQ(ints_of(arr.get()), (std::vector<int32_t>{9, 1, 2, 9, 9}));
}

TEST(KxDynarray, SearchFindsHighestMatch) {
    KX_dynarray_ptr arr = ints({7, 8, 7, 9});
    const int32_t seven = 7;
    const int32_t absent = 5;
    // The 7s sit at 0 and 2, and both directions report 2, so the flag does not change which match
    // is returned.
    for (bool from_end : {false, true}) {
        EXPECT_EQ(KX_dynarray_index_get(arr.get(), &seven, from_end), 2);
        EXPECT_EQ(KX_dynarray_index_get(arr.get(), &absent, from_end), KX_DYNARRAY_INVALID_INDEX);
    }
    // Removes only the match at index 2 and keeps the earlier 7.
    KX_dynarray_remove(arr.get(), &seven);
    EXPECT_EQ(ints_of(arr.get()), (std::vector<int32_t>{7, 8, 9}));
}

TEST(KxDynarray, CountSetNeverShrinks) {
    KX_dynarray_ptr arr = ints({1, 2, 3});
    const int32_t fill = 6;
    // Asking for fewer elements than are present succeeds and keeps all three.
    EXPECT_TRUE(KX_dynarray_count_set(arr.get(), 2, &fill));
    EXPECT_EQ(ints_of(arr.get()), (std::vector<int32_t>{1, 2, 3}));
    // Without a fill value, a value array cannot grow its count.
    EXPECT_FALSE(KX_dynarray_count_set(arr.get(), 5, nullptr));
    EXPECT_TRUE(KX_dynarray_count_set(arr.get(), 20, &fill));
    EXPECT_EQ(KX_dynarray_count_get(arr.get()), 20);
    EXPECT_EQ(int_at(arr.get(), 19), 6);
}

TEST(KxDynarray, AllocShrinkAndDestroyEx) {
    KX_dynarray_ptr arr = ints({1, 2, 3});
    // The capacity of 16 already covers 10, so the three elements stay.
    EXPECT_TRUE(KX_dynarray_alloc(arr.get(), 10));  // capacity 16 already suffices: kept
    EXPECT_EQ(KX_dynarray_count_get(arr.get()), 3);
    EXPECT_TRUE(KX_dynarray_shrink(arr.get()));
    EXPECT_EQ(KX_dynarray_size_get(arr.get()), 3);
    // A request above capacity drops the elements and allocates exactly 40 slots.
    EXPECT_TRUE(KX_dynarray_alloc(arr.get(), 40));  // growing starts afresh
    EXPECT_EQ(KX_dynarray_count_get(arr.get()), 0);
    EXPECT_EQ(KX_dynarray_size_get(arr.get()), 40);
    EXPECT_TRUE(KX_dynarray_shrink(arr.get()));
    // With no elements left, shrinking frees all storage.
    EXPECT_EQ(KX_dynarray_size_get(arr.get()), 0);
    const int32_t four = 4;
    EXPECT_TRUE(KX_dynarray_add(arr.get(), &four));
    // Frees the storage but keeps the array object usable, as the next add shows.
    KX_dynarray_destroy_ex(arr.get());
    EXPECT_EQ(KX_dynarray_size_get(arr.get()), 0);
    EXPECT_TRUE(KX_dynarray_add(arr.get(), &four));
    EXPECT_EQ(ints_of(arr.get()), (std::vector<int32_t>{4}));
}

TEST(KxDynarray, NullElementRules) {
    // Flags 0 with no functions give a plain pointer array that stores pointers as given, null
    // included.
    KX_dynarray_ptr plain(KX_dynarray_obj_make(0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(KX_dynarray_add(plain.get(), nullptr));
    EXPECT_EQ(KX_dynarray_count_get(plain.get()), 1);
    EXPECT_EQ(KX_dynarray_index_get(plain.get(), nullptr, false), 0);

    KX_dynarray_ptr values = int_array();
    // A value array refuses a null element, and searching for null finds nothing.
    EXPECT_FALSE(KX_dynarray_add(values.get(), nullptr));
    EXPECT_EQ(KX_dynarray_index_get(values.get(), nullptr, false), KX_DYNARRAY_INVALID_INDEX);
    EXPECT_EQ(KX_dynarray_count_get(values.get()), 0);
}

TEST(KxDynarray, MakeRejectsInconsistentRequests) {
    // Refused: element size 0, a value array asked to copy, an owned pointer array with no destroy
    // function, and a copied one missing either its copy or its destroy function.
    EXPECT_EQ(KX_dynarray_make(0, 0), nullptr);
    EXPECT_EQ(KX_dynarray_make(4, KX_DYNARRAY_COPIED), nullptr);
    EXPECT_EQ(KX_dynarray_obj_make(KX_DYNARRAY_OWNED, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(KX_dynarray_obj_make(KX_DYNARRAY_COPIED, nullptr, &tracked_destroy, nullptr),
              nullptr);
    EXPECT_EQ(KX_dynarray_obj_make(KX_DYNARRAY_COPIED, &tracked_copy, nullptr, nullptr), nullptr);
    // A value array never owns, so it needs no destroy function.
    KX_dynarray_ptr values(KX_dynarray_make(8, KX_DYNARRAY_OWNED));
    EXPECT_NE(values, nullptr);
}

TEST(KxDynarray, NullArrayGivesFailureValues) {
    const int32_t v = 1;
    // For a null array, getters report -1, null or the invalid index, the empty check reports
    // true, and the calls without a result simply return.
    EXPECT_EQ(KX_dynarray_count_get(nullptr), -1);
    EXPECT_EQ(KX_dynarray_size_get(nullptr), -1);
    EXPECT_TRUE(KX_dynarray_is_empty(nullptr));
    EXPECT_EQ(KX_dynarray_item_get(nullptr, 0), nullptr);
    EXPECT_EQ(KX_dynarray_index_get(nullptr, &v, false), KX_DYNARRAY_INVALID_INDEX);
    EXPECT_FALSE(KX_dynarray_add(nullptr, &v));
    EXPECT_FALSE(KX_dynarray_insert(nullptr, &v, 0));
    EXPECT_FALSE(KX_dynarray_count_set(nullptr, 3, &v));
    EXPECT_FALSE(KX_dynarray_alloc(nullptr, 3));
    EXPECT_FALSE(KX_dynarray_shrink(nullptr));
    EXPECT_FALSE(KX_dynarray_copy(nullptr, nullptr));
    EXPECT_EQ(KX_dynarray_make_copy(nullptr), nullptr);
    KX_dynarray_remove(nullptr, &v);
    KX_dynarray_removeatn(nullptr, 0, 1);
    KX_dynarray_clear(nullptr);
    KX_dynarray_destroy_ex(nullptr);
    KX_dynarray_destroy(nullptr);
    KX_dynarray_ptr arr = ints({1});
    // Merging an array into itself fails.
    EXPECT_FALSE(KX_dynarray_merge(arr.get(), arr.get()));
}

TEST_F(TrackedArrayTest, OwnedElementsAreDestroyedWhenTheyLeave) {
    // Owned but not copied: the pointers passed in are stored, and each one is handed to
    // tracked_destroy when it leaves the array.
    KX_dynarray_ptr arr(KX_dynarray_obj_make(KX_DYNARRAY_OWNED, nullptr, &tracked_destroy,
                                             &compare_ints));
    int* e = tracker.values.data();
    for (int i = 0; i < 5; ++i) {
        e[i] = i;
        ASSERT_TRUE(KX_dynarray_add(arr.get(), &e[i]));
    }
    // An owned array refuses null elements.
    EXPECT_FALSE(KX_dynarray_add(arr.get(), nullptr));
    KX_dynarray_removeat(arr.get(), 1);
    EXPECT_EQ(tracker.destroyed, (std::vector<const void*>{&e[1]}));
    const int three = 3;  // found by the compare function, not by identity
    KX_dynarray_remove(arr.get(), &three);
    EXPECT_EQ(tracker.destroyed.back(), &e[3]);
    // Growing past capacity drops the three remaining elements e[0], e[2] and e[4] and destroys
    // each of them: 2 + 3 = 5.
    EXPECT_TRUE(KX_dynarray_alloc(arr.get(), 100));
    EXPECT_EQ(tracker.destroyed.size(), 5u);
    ASSERT_TRUE(KX_dynarray_add(arr.get(), &e[0]));
    // Destroying the array destroys its one remaining element.
    arr.reset();
    EXPECT_EQ(tracker.destroyed.back(), &e[0]);
    EXPECT_EQ(tracker.destroyed.size(), 6u);
}

TEST_F(TrackedArrayTest, FailingCopyStopsAddingButLeavesInsertUnchanged) {
    KX_dynarray_ptr arr(KX_dynarray_obj_make(KX_DYNARRAY_COPIED, &tracked_copy, &tracked_destroy,
                                             nullptr));
    const int source = 42;
    tracker.copies_left = 2;
    // With two copies allowed, addn for three makes two copies, then stops and keeps the two it
    // made.
    EXPECT_FALSE(KX_dynarray_addn(arr.get(), &source, 3));
    EXPECT_EQ(KX_dynarray_count_get(arr.get()), 2);
    EXPECT_EQ(*static_cast<int*>(KX_dynarray_item_get(arr.get(), 1)), 42);

    tracker.copies_left = 1;
    // Insert is all or nothing: the one copy made before the failure is destroyed, and the count
    // stays at 2.
    EXPECT_FALSE(KX_dynarray_insertn(arr.get(), &source, 0, 2));
    EXPECT_EQ(KX_dynarray_count_get(arr.get()), 2);
    EXPECT_EQ(tracker.destroyed.size(), 1u);  // the one copy made before the failure
}

TEST_F(TrackedArrayTest, CopyFollowsTheSourceKind) {
    int* e = tracker.values.data();
    e[0] = 10;
    e[1] = 11;

    // A plain pointer array shares its pointers.
    KX_dynarray_ptr plain(KX_dynarray_obj_make(0, nullptr, nullptr, nullptr));
    KX_dynarray_add(plain.get(), &e[0]);
    KX_dynarray_add(plain.get(), &e[1]);
    // Copying a plain array copies the pointers themselves.
    KX_dynarray_ptr shared(KX_dynarray_make_copy(plain.get()));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(KX_dynarray_item_get(shared.get(), 1), &e[1]);

    // An owned array is duplicated through its copy function; the copy owns the duplicates.
    KX_dynarray_ptr owned(KX_dynarray_obj_make(KX_DYNARRAY_OWNED, &tracked_copy, &tracked_destroy,
                                               nullptr));
    KX_dynarray_add(owned.get(), &e[0]);
    KX_dynarray_add(owned.get(), &e[1]);
    // Moves the next slot past e[0] and e[1], so the duplicates land in e[2] and e[3] and can be
    // told from the originals by address.
    tracker.used = 2;
    KX_dynarray_ptr duplicate(KX_dynarray_make_copy(owned.get()));
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(KX_dynarray_item_get(duplicate.get(), 0), &e[2]);
    EXPECT_EQ(*static_cast<int*>(KX_dynarray_item_get(duplicate.get(), 1)), 11);
    duplicate.reset();
    // Destroying the duplicate destroys only its own copies.
    EXPECT_EQ(tracker.destroyed, (std::vector<const void*>{&e[2], &e[3]}));

    // A failing duplicate leaves the destination empty.
    tracker.copies_left = 1;
    KX_dynarray_ptr target(KX_dynarray_obj_make(0, nullptr, nullptr, nullptr));
    // owned holds two elements but only one copy is allowed, so the second fails and target keeps
    // nothing from the partial copy.
    EXPECT_FALSE(KX_dynarray_copy(target.get(), owned.get()));
    EXPECT_EQ(KX_dynarray_count_get(target.get()), 0);
    // Releases the owned originals while the tracker is still set, since tracked_destroy reads it.
    owned.reset();
}

TEST(KxDynarray, CopyNeedsEqualElementSizes) {
    KX_dynarray_ptr dst = ints({1, 2});
    KX_dynarray_ptr wide(KX_dynarray_make(8, 0));
    const int64_t big = 5;
    KX_dynarray_add(wide.get(), &big);
    // Element sizes 8 and 4 differ, so the copy fails and dst keeps its contents.
    EXPECT_FALSE(KX_dynarray_copy(dst.get(), wide.get()));
    EXPECT_EQ(ints_of(dst.get()), (std::vector<int32_t>{1, 2}));

    KX_dynarray_ptr src = ints({3, 4, 5});
    EXPECT_TRUE(KX_dynarray_copy(dst.get(), src.get()));
    EXPECT_EQ(ints_of(dst.get()), (std::vector<int32_t>{3, 4, 5}));
    // The destination ends up with exactly the source's count of slots, not the 16 of ordinary
    // growth.
    EXPECT_EQ(KX_dynarray_size_get(dst.get()), 3);
    // Copying an array onto itself succeeds and leaves it unchanged.
    EXPECT_TRUE(KX_dynarray_copy(dst.get(), dst.get()));
    EXPECT_EQ(ints_of(dst.get()), (std::vector<int32_t>{3, 4, 5}));
}

TEST(KxDynarray, LockedArrayTakesConcurrentAddsAndCopies) {
    KX_dynarray_ptr arr(KX_dynarray_make(sizeof(int32_t), KX_DYNARRAY_LOCKED));
    ASSERT_NE(arr, nullptr);
    // The two threads add disjoint ranges, 0..1999 and 100000..101999; any lost update would show
    // as a count below 4000.
    auto add_many = [&arr](int32_t base) {
        for (int32_t i = 0; i < 2000; ++i) {
            const int32_t v = base + i;
            KX_dynarray_add(arr.get(), &v);
        }
    };
    std::thread first(add_many, 0);
    std::thread second(add_many, 100000);
    first.join();
    second.join();
    EXPECT_EQ(KX_dynarray_count_get(arr.get()), 4000);

    // Copying into a locked array adds through the array's own adding without locking twice.
    KX_dynarray_ptr copy(KX_dynarray_make(sizeof(int32_t), KX_DYNARRAY_LOCKED));
    EXPECT_TRUE(KX_dynarray_copy(copy.get(), arr.get()));
    EXPECT_EQ(KX_dynarray_count_get(copy.get()), 4000);
    // make_copy of a locked array also yields all 4000 elements.
    KX_dynarray_ptr again(KX_dynarray_make_copy(copy.get()));
    EXPECT_EQ(KX_dynarray_count_get(again.get()), 4000);
}

}  // namespace

// Integer-keyed hash tables: hashing, growth, deletion, iteration order, copy and merge.
#include "base/kx_hashint.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Values are addresses of this array's slots; value(k) stands for "the value of key k".
int g_values[64];
// Each key maps to a distinct pointer, so lookups are checked by comparing addresses.
void* value(int i) { return &g_values[i]; }

// Collects keys in visiting order, which is bucket order and, within a bucket, chain order; a null
// pool is passed to KX_hashint_first here.
std::vector<int32_t> keys_in_order(KX_hashint* table) {
    std::vector<int32_t> keys;
    for (KX_hashint_index* it = KX_hashint_first(nullptr, table); it != nullptr;
         it = KX_hashint_next(it)) {
        int32_t key = 0;
        KX_hashint_this(it, &key, nullptr);
        keys.push_back(key);
    }
    return keys;
}

class KxHashint : public ::testing::Test {
protected:
    KX_pool pool;
};

TEST_F(KxHashint, DefaultHash) {
    struct Case { int32_t key; uint32_t hash; };
    // Key 0 hashes to 0; the other values fix the default function, so the bucket-order tests
    // below stay predictable.
    for (const Case c : {Case{0, 0}, Case{1, 35937}, Case{0x01020304, 147082},
                         Case{-1, 9450300}}) {
        EXPECT_EQ(KX_hashintfunc_default(c.key), c.hash) << c.key;
    }
}

TEST_F(KxHashint, SetGetReplaceAndDelete) {
    KX_hashint* table = KX_hashint_make(&pool);
    ASSERT_NE(table, nullptr);
    KX_hashint_set(table, 7, value(1));
    KX_hashint_set(table, -7, value(2));
    // Setting key 7 again replaces its value, so the count stays at 2.
    KX_hashint_set(table, 7, value(3));
    EXPECT_EQ(KX_hashint_count(table), 2);
    EXPECT_EQ(KX_hashint_get(table, 7), value(3));
    EXPECT_EQ(KX_hashint_get(table, -7), value(2));
    EXPECT_EQ(KX_hashint_get(table, 8), nullptr);

    KX_hashint_set(table, 99, nullptr);  // deleting a missing key changes nothing
    EXPECT_EQ(KX_hashint_count(table), 2);
    // A null value deletes key 7.
    KX_hashint_set(table, 7, nullptr);
    EXPECT_EQ(KX_hashint_count(table), 1);
    EXPECT_EQ(KX_hashint_get(table, 7), nullptr);
    KX_hashint_set(table, 7, value(4));  // the deleted entry is used again
    EXPECT_EQ(KX_hashint_get(table, 7), value(4));
    EXPECT_EQ(KX_hashint_count(table), 2);
}

TEST_F(KxHashint, ManyKeysFilledAndEmptiedTwice) {
    KX_hashint* table = KX_hashint_make(&pool);
    for (int round = 0; round < 2; ++round) {
        // The second round shows that a table emptied by deletions fills again to the same count
        // and contents.
        for (int32_t k = 0; k < 1000; ++k) KX_hashint_set(table, k * 7919, value(k % 64));
        ASSERT_EQ(KX_hashint_count(table), 1000);
        for (int32_t k = 0; k < 1000; ++k) ASSERT_EQ(KX_hashint_get(table, k * 7919), value(k % 64));
        EXPECT_EQ(keys_in_order(table).size(), 1000u);
        for (int32_t k = 0; k < 1000; ++k) KX_hashint_set(table, k * 7919, nullptr);
        EXPECT_EQ(KX_hashint_count(table), 0);
    }
}

TEST_F(KxHashint, GrowsWhenTheSixteenthKeyArrives) {
    // With the default hash, key k falls into bucket k mod 16 (k mod 32 after growth), so the
    // order of keys 0 and 16 shows how many buckets there are.
    KX_hashint* table = KX_hashint_make(&pool);
    KX_hashint_set(table, 16, value(16));
    for (int32_t k = 1; k <= 14; ++k) KX_hashint_set(table, k, value(k));
    ASSERT_EQ(KX_hashint_count(table), 15);
    // With 15 keys in 16 buckets, key 16 sits in bucket 0 and is visited first.
    EXPECT_EQ(keys_in_order(table).front(), 16);  // still 16 buckets

    // The sixteenth key triggers growth: in 32 buckets key 0 takes bucket 0 and key 16 moves to
    // bucket 16, so iteration gives 0 to 14 and then 16; without growth, 0 would be chained after
    // 16 in bucket 0 and 16 would still come first.
    KX_hashint_set(table, 0, value(0));
    std::vector<int32_t> expected;
    for (int32_t k = 0; k <= 14; ++k) expected.push_back(k);
    expected.push_back(16);
    EXPECT_EQ(keys_in_order(table), expected);  // 32 buckets
    // Every key is still found after its entry moved.
    for (int32_t k : expected) EXPECT_EQ(KX_hashint_get(table, k), value(k));
}

TEST_F(KxHashint, ChainOrderAndCustomHash) {
    // A hash that always returns 3 puts every key in one chain, so iteration order is insertion
    // order.
    KX_hashint* table = KX_hashint_make_custom(&pool, [](int32_t) { return 3u; });
    for (int32_t k : {5, 1, 9}) KX_hashint_set(table, k, value(k));
    EXPECT_EQ(keys_in_order(table), (std::vector<int32_t>{5, 1, 9}));  // appended to one chain
    EXPECT_EQ(KX_hashint_get(table, 1), value(1));
    // A null hash function makes creation fail.
    EXPECT_EQ(KX_hashint_make_custom(&pool, nullptr), nullptr);
}

TEST_F(KxHashint, DeletingTheCurrentEntryWhileIterating) {
    // All ten keys share bucket 0, so each deletion removes the entry the iterator stands on, and
    // KX_hashint_next must still reach the rest.
    KX_hashint* table = KX_hashint_make_custom(&pool, [](int32_t) { return 0u; });
    for (int32_t k = 0; k < 10; ++k) KX_hashint_set(table, k, value(k));
    std::vector<int32_t> visited;
    for (KX_hashint_index* it = KX_hashint_first(&pool, table); it != nullptr;
         it = KX_hashint_next(it)) {
        int32_t key = -1;
        void* stored = nullptr;
        KX_hashint_this(it, &key, &stored);
        // The value read through the iterator belongs to the key read with it.
        EXPECT_EQ(stored, value(key));
        visited.push_back(key);
        KX_hashint_set(table, key, nullptr);
    }
    EXPECT_EQ(visited.size(), 10u);
    EXPECT_EQ(KX_hashint_count(table), 0);
    // An emptied table yields no first entry.
    EXPECT_EQ(KX_hashint_first(nullptr, table), nullptr);
}

TEST_F(KxHashint, CopyKeepsOrderAndIsIndependent) {
    KX_hashint* table = KX_hashint_make(&pool);
    // Keys 3, 19 and 35 share bucket 3, so the copy must keep the chain order, not just the key
    // set.
    for (int32_t k : {3, 19, 35, 4}) KX_hashint_set(table, k, value(k));
    KX_hashint* copy = KX_hashint_copy(&pool, table);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(keys_in_order(copy), keys_in_order(table));
    // Deleting from the copy leaves the original untouched.
    KX_hashint_set(copy, 3, nullptr);
    EXPECT_EQ(KX_hashint_get(table, 3), value(3));
    EXPECT_EQ(KX_hashint_count(copy), 3);
}

TEST_F(KxHashint, OverlayAndMerge) {
    KX_hashint* base = KX_hashint_make(&pool);
    KX_hashint* overlay = KX_hashint_make(&pool);
    KX_hashint_set(base, 1, value(1));
    KX_hashint_set(base, 2, value(2));
    KX_hashint_set(overlay, 2, value(20));
    KX_hashint_set(overlay, 3, value(30));

    // The first table given wins where both hold a key, so key 2 takes the overlay's value.
    KX_hashint* merged = KX_hashint_overlay(&pool, overlay, base);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(KX_hashint_count(merged), 3);
    EXPECT_EQ(KX_hashint_get(merged, 1), value(1));
    EXPECT_EQ(KX_hashint_get(merged, 2), value(20));
    EXPECT_EQ(KX_hashint_get(merged, 3), value(30));

    struct Seen { int32_t key; const void* overlay; const void* base; const void* data; };
    // The callback captures nothing, so it reports through this static vector, cleared before use.
    static std::vector<Seen> seen;
    seen.clear();
    const int data = 0;
    KX_hashint* chosen = KX_hashint_merge(
        &pool, overlay, base,
        [](KX_pool*, int32_t key, const void* over, const void* under, const void* d) -> void* {
            seen.push_back({key, over, under, d});
            return value(42);
        },
        &data);
    // The callback runs only for key 2, the one key in both tables, getting the overlay value,
    // then the base value, then the data pointer passed through; its return value is what gets
    // stored.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].key, 2);
    EXPECT_EQ(seen[0].overlay, value(20));
    EXPECT_EQ(seen[0].base, value(2));
    EXPECT_EQ(seen[0].data, &data);
    EXPECT_EQ(KX_hashint_get(chosen, 2), value(42));

    // The merged table is a table of its own: it grows and deletes like any other.
    for (int32_t k = 10; k < 40; ++k) KX_hashint_set(merged, k, value(k));
    // 3 merged keys plus 30 new ones gives 33.
    EXPECT_EQ(KX_hashint_count(merged), 33);
    EXPECT_EQ(KX_hashint_get(merged, 2), value(20));
    // Keys added to the merged table never reach base.
    EXPECT_EQ(KX_hashint_get(base, 10), nullptr);
}

TEST_F(KxHashint, NullArguments) {
    EXPECT_EQ(KX_hashint_make(nullptr), nullptr);
    // A null table gives -1 from count and null from lookup and iteration, while set and this just
    // return.
    EXPECT_EQ(KX_hashint_count(nullptr), -1);
    EXPECT_EQ(KX_hashint_get(nullptr, 1), nullptr);
    KX_hashint_set(nullptr, 1, value(1));
    EXPECT_EQ(KX_hashint_first(&pool, nullptr), nullptr);
    EXPECT_EQ(KX_hashint_next(nullptr), nullptr);
    KX_hashint_this(nullptr, nullptr, nullptr);
    KX_hashint* table = KX_hashint_make(&pool);
    // An empty table has no first entry.
    EXPECT_EQ(KX_hashint_first(&pool, table), nullptr);
    EXPECT_EQ(KX_hashint_copy(nullptr, table), nullptr);
    EXPECT_EQ(KX_hashint_copy(&pool, nullptr), nullptr);
    EXPECT_EQ(KX_hashint_overlay(&pool, nullptr, table), nullptr);
    // Copy, overlay and merge return null for each of the null arguments shown.
    EXPECT_EQ(KX_hashint_merge(&pool, table, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace

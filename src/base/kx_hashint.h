// KX_hashint: a chained hash table from 32-bit integer keys to pointers.
//
// Every byte of a table, its entries and its iterators comes from the pool it was made in, and
// lives until that pool is destroyed; nothing is freed before. Entries of deleted keys are reused
// for new keys, so filling and emptying a table repeatedly does not grow the pool.
//
// Iteration visits the buckets in ascending order and each bucket's chain in order. The iterator
// remembers the next entry before the caller sees the current one, so the current key may be
// deleted while iterating. No operation locks.
#pragma once

#include <cstdint>

#include "base/kx_cstring.h"

struct KX_hashint;
struct KX_hashint_index;

using KX_hashint_func = uint32_t (*)(int32_t key);
// Gives the value stored for a key present in both tables of KX_hashint_merge.
using KX_hashint_merger = void* (*)(KX_pool* pool, int32_t key, const void* overlay_value,
                                    const void* base_value, const void* data);

// The default hash: h = h * 33 + byte over the key's four bytes, least significant first.
uint32_t KX_hashintfunc_default(int32_t key);

// A new table with 16 buckets; null for a null pool or when memory runs out.
KX_hashint* KX_hashint_make(KX_pool* pool);
// The same with the caller's hash function; null also for a null function.
KX_hashint* KX_hashint_make_custom(KX_pool* pool, KX_hashint_func hash);

// Stores value for key (inserting or replacing); a null value deletes the key.
void KX_hashint_set(KX_hashint* table, int32_t key, void* value);
// The value stored for key, or null.
void* KX_hashint_get(const KX_hashint* table, int32_t key);
// Number of keys; -1 for a null table.
int32_t KX_hashint_count(const KX_hashint* table);

// An iterator on the first entry, taken from pool (or the table's own one when pool is null);
// null for a null or empty table.
KX_hashint_index* KX_hashint_first(KX_pool* pool, KX_hashint* table);
// The iterator moved to the next entry; null past the last one.
KX_hashint_index* KX_hashint_next(KX_hashint_index* it);
// The current entry's key and value; either output may be null.
void KX_hashint_this(const KX_hashint_index* it, int32_t* key, void** value);

// A copy in pool with the same hash function, buckets and chain order; null for null arguments.
KX_hashint* KX_hashint_copy(KX_pool* pool, const KX_hashint* table);
// A new table with the keys of both; for a key in both the overlay's value wins.
KX_hashint* KX_hashint_overlay(KX_pool* pool, const KX_hashint* overlay, const KX_hashint* base);
// The same, but a key in both gets merger(pool, key, overlay value, base value, data) when a
// merger is given. Null for null arguments or when memory runs out.
KX_hashint* KX_hashint_merge(KX_pool* pool, const KX_hashint* overlay, const KX_hashint* base,
                             KX_hashint_merger merger, const void* data);

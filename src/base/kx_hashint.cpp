// Integer-keyed chained hash table whose memory all comes from one pool.
#include "base/kx_hashint.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>

// The hash is stored with the key, so comparisons in a chain and rehashing during growth never
// call the hash function again.
struct KX_hashint_entry {
    KX_hashint_entry* next;
    uint32_t hash;
    int32_t key;
    void* value;  // never null while the entry is in the table
};

namespace {
using Entry = KX_hashint_entry;
constexpr uint32_t kInitialMax = 15;  // 16 buckets
// New entries are taken from the pool this many at a time, so that a large table costs few
// pool allocations.
constexpr uint32_t kEntryChunk = 32;
}  // namespace

// current is the entry the caller sees; next is read before current is handed out, so current may
// be deleted without breaking the walk.
struct KX_hashint_index {
    KX_hashint* table;
    Entry* current;
    Entry* next;
    uint32_t bucket;  // next bucket to look at
};

// Buckets double once count exceeds max; count only changes in KX_hashint_set and when a table is
// built by copy or merge.
struct KX_hashint {
    KX_pool* pool;
    Entry** buckets;  // max + 1 chain heads
    KX_hashint_index iterator;
    uint32_t count;
    uint32_t max;  // bucket mask, 2^k - 1
    KX_hashint_func hash;
    // Entries of deleted keys, chained through next; take_entry reuses them before the spare
    // chunk.
    Entry* free_list;
    Entry* spare;  // unused entries of the last chunk taken from the pool
    uint32_t spare_count;
};

namespace {

// n value-initialised objects of a trivial type in pool memory; null when memory runs out.
template <class T>
T* pool_new(KX_pool* pool, size_t n = 1) {
    // A request for zero objects becomes one, so the pool never sees a zero size, e.g. when an
    // empty table is copied.
    if (n == 0) n = 1;
    // Refuses counts whose byte size would overflow size_t instead of allocating a wrapped, too
    // small block.
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
    void* memory = pool->alloc(n * sizeof(T));
    if (memory == nullptr) return nullptr;
    T* first = static_cast<T*>(memory);
    // Value-initialisation zeroes the objects, so a new table starts with null chains, count 0, an
    // empty free list and no spare entries.
    std::uninitialized_value_construct_n(first, n);
    return first;
}

KX_hashint* new_table(KX_pool* pool, KX_hashint_func hash, uint32_t max) {
    auto* table = pool_new<KX_hashint>(pool);
    if (table == nullptr) return nullptr;
    table->buckets = pool_new<Entry*>(pool, size_t{max} + 1);
    if (table->buckets == nullptr) return nullptr;
    table->pool = pool;
    table->max = max;
    table->hash = hash;
    return table;
}

// The link that points at key's entry, or the null link at the end of its chain.
Entry** find_link(const KX_hashint* table, int32_t key, uint32_t hash) {
    // Because max is 2^k - 1, hash & max is the bucket index: hash 37 with max 15 gives bucket 5.
    Entry** link = &table->buckets[hash & table->max];
    // The stored hash is compared first, so most entries of another key are rejected without
    // comparing keys.
    while (*link != nullptr && ((*link)->hash != hash || (*link)->key != key)) {
        link = &(*link)->next;
    }
    // Returning the link rather than the entry lets KX_hashint_set unlink an entry or append a new
    // one at the chain's end without a second walk.
    return link;
}

void push_front(Entry** buckets, uint32_t max, Entry* entry) {
    Entry** head = &buckets[entry->hash & max];
    entry->next = *head;
    *head = entry;
}

// Doubles the buckets once the table holds more keys than buckets. Entries are moved in
// iteration order to the head of their new chains. On memory failure the table stays as it is.
void grow(KX_hashint* table) {
    // Keeps the mask in the form 2^k - 1: 15 becomes 31, which doubles the number of buckets from
    // 16 to 32.
    const uint32_t new_max = table->max * 2 + 1;
    Entry** buckets = pool_new<Entry*>(table->pool, size_t{new_max} + 1);
    if (buckets == nullptr) return;
    for (uint32_t b = 0; b <= table->max; ++b) {
        for (Entry* entry = table->buckets[b]; entry != nullptr;) {
            Entry* next = entry->next;
            // Putting each entry at the head reverses the relative order of entries that land in
            // the same new bucket.
            push_front(buckets, new_max, entry);
            entry = next;
        }
    }
    table->buckets = buckets;  // the old array stays with the pool
    table->max = new_max;
}

Entry* take_entry(KX_hashint* table) {
    Entry* entry = table->free_list;
    if (entry != nullptr) {
        table->free_list = entry->next;
        entry->next = nullptr;
        return entry;
    }
    if (table->spare_count == 0) {
        // A whole chunk of 32 entries is taken at once and then handed out one at a time through
        // spare.
        table->spare = pool_new<Entry>(table->pool, kEntryChunk);
        if (table->spare == nullptr) return nullptr;
        table->spare_count = kEntryChunk;
    }
    --table->spare_count;
    return table->spare++;
}

// Visits every entry in iteration order.
template <class Visit>
void for_each_entry(const KX_hashint* table, Visit visit) {
    for (uint32_t b = 0; b <= table->max; ++b) {
        for (Entry* entry = table->buckets[b]; entry != nullptr; entry = entry->next) visit(*entry);
    }
}

}  // namespace

uint32_t KX_hashintfunc_default(int32_t key) {
    const auto bits = static_cast<uint32_t>(key);
    uint32_t hash = 0;
    // Example: key 1 has bytes 1, 0, 0, 0, giving 1, 33, 1089, 35937; with 16 buckets that is
    // bucket 35937 & 15 = 1.
    for (unsigned shift = 0; shift < 32; shift += 8) hash = hash * 33 + ((bits >> shift) & 0xFFu);
    return hash;
}

KX_hashint* KX_hashint_make(KX_pool* pool) {
    return KX_hashint_make_custom(pool, &KX_hashintfunc_default);
}

KX_hashint* KX_hashint_make_custom(KX_pool* pool, KX_hashint_func hash) {
    if (pool == nullptr || hash == nullptr) return nullptr;
    return new_table(pool, hash, kInitialMax);
}

void KX_hashint_set(KX_hashint* table, int32_t key, void* value) {
    if (table == nullptr) return;
    const uint32_t hash = table->hash(key);
    Entry** link = find_link(table, key, hash);
    if (value == nullptr) {
        Entry* entry = *link;
        if (entry == nullptr) return;
        *link = entry->next;
        entry->next = table->free_list;
        entry->value = nullptr;
        table->free_list = entry;
        --table->count;
        return;
    }
    if (*link != nullptr) {
        (*link)->value = value;
        return;
    }
    Entry* entry = take_entry(table);
    // When no entry can be had the key is not stored, and the caller is not told.
    if (entry == nullptr) return;
    entry->hash = hash;
    entry->key = key;
    entry->value = value;
    *link = entry;
    // With 16 buckets (max 15), the 16th key makes count 16 exceed 15 and the table grows to 32
    // buckets.
    if (++table->count > table->max) grow(table);
}

void* KX_hashint_get(const KX_hashint* table, int32_t key) {
    if (table == nullptr) return nullptr;
    const Entry* entry = *find_link(table, key, table->hash(key));
    return entry == nullptr ? nullptr : entry->value;
}

int32_t KX_hashint_count(const KX_hashint* table) {
    return table == nullptr ? -1 : static_cast<int32_t>(table->count);
}

KX_hashint_index* KX_hashint_first(KX_pool* pool, KX_hashint* table) {
    if (table == nullptr) return nullptr;
    // With a null pool every call reuses the table's single iterator, so a second walk started
    // this way restarts the first one.
    KX_hashint_index* it = pool != nullptr ? pool_new<KX_hashint_index>(pool) : &table->iterator;
    if (it == nullptr) return nullptr;
    *it = KX_hashint_index{table, nullptr, nullptr, 0};
    return KX_hashint_next(it);
}

KX_hashint_index* KX_hashint_next(KX_hashint_index* it) {
    if (it == nullptr) return nullptr;
    const KX_hashint* table = it->table;
    it->current = it->next;
    while (it->current == nullptr) {
        // A bucket index past max means that every chain has been scanned.
        if (it->bucket > table->max) return nullptr;
        it->current = table->buckets[it->bucket++];
    }
    // Saving next now is what lets the caller delete the current key: deletion moves the entry to
    // the free list and rewrites its next field.
    it->next = it->current->next;
    return it;
}

void KX_hashint_this(const KX_hashint_index* it, int32_t* key, void** value) {
    if (it == nullptr || it->current == nullptr) return;
    if (key != nullptr) *key = it->current->key;
    if (value != nullptr) *value = it->current->value;
}

KX_hashint* KX_hashint_copy(KX_pool* pool, const KX_hashint* table) {
    if (pool == nullptr || table == nullptr) return nullptr;
    KX_hashint* copy = new_table(pool, table->hash, table->max);
    if (copy == nullptr) return nullptr;
    // One block holds every entry of the copy; for an empty source pool_new still gives one entry,
    // which stays unused.
    Entry* entries = pool_new<Entry>(pool, table->count);
    if (entries == nullptr) return nullptr;
    size_t used = 0;
    for (uint32_t b = 0; b <= table->max; ++b) {
        // Appending through tail keeps each chain's order, and the equal max puts every entry in
        // the same bucket as in the source.
        Entry** tail = &copy->buckets[b];
        for (const Entry* entry = table->buckets[b]; entry != nullptr; entry = entry->next) {
            Entry* made = &entries[used++];
            *made = Entry{nullptr, entry->hash, entry->key, entry->value};
            *tail = made;
            tail = &made->next;
        }
    }
    copy->count = table->count;
    return copy;
}

KX_hashint* KX_hashint_overlay(KX_pool* pool, const KX_hashint* overlay, const KX_hashint* base) {
    return KX_hashint_merge(pool, overlay, base, nullptr, nullptr);
}

KX_hashint* KX_hashint_merge(KX_pool* pool, const KX_hashint* overlay, const KX_hashint* base,
                             KX_hashint_merger merger, const void* data) {
    if (pool == nullptr || overlay == nullptr || base == nullptr) return nullptr;
    // Sixty-four bits keep the sum of two uint32_t counts from wrapping.
    const uint64_t total = uint64_t{overlay->count} + base->count;
    uint32_t max = std::max(overlay->max, base->max);
    // Grows by one doubling at most: two tables with max 15 and 20 keys in total give max 31.
    if (max < total) max = max * 2 + 1;
    // The merged table hashes future keys with the base's function.
    KX_hashint* merged = new_table(pool, base->hash, max);
    if (merged == nullptr) return nullptr;
    // Sized for both tables in full; each key present in both leaves one entry of the block
    // unused.
    Entry* entries = pool_new<Entry>(pool, static_cast<size_t>(total));
    if (entries == nullptr) return nullptr;

    // Stored hashes are reused, never recomputed.
    size_t used = 0;
    for_each_entry(base, [&](const Entry& entry) {
        Entry* made = &entries[used++];
        *made = Entry{nullptr, entry.hash, entry.key, entry.value};
        push_front(merged->buckets, max, made);
    });
    merged->count = base->count;
    for_each_entry(overlay, [&](const Entry& entry) {
        // The overlay's stored hash is used, so a key is found in the merged table only when both
        // tables hashed it to the same value.
        Entry* present = *find_link(merged, entry.key, entry.hash);
        if (present != nullptr) {
            // Without a merger the overlay's value replaces the base's; with one, its result is
            // stored instead.
            present->value = merger != nullptr
                                 ? merger(pool, entry.key, entry.value, present->value, data)
                                 : entry.value;
            return;
        }
        Entry* made = &entries[used++];
        *made = Entry{nullptr, entry.hash, entry.key, entry.value};
        push_front(merged->buckets, max, made);
        ++merged->count;
    });
    return merged;
}

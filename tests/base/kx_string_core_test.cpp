// Sharing, copy-on-write and appending of KX_string.
#include "base/kx_string.h"

#include <gtest/gtest.h>

namespace {

// Destroying the empty value twice does no harm, it still reads as "", and the shared block's
// refcount stays -1.
TEST(KxStringCore, EmptyValueIsSharedAndDestroyable) {
    KX_string s;
    EXPECT_EQ(s.block(), &g_StringEmpty);
    KX_string_destroy(&s);
    KX_string_destroy(&s);
    EXPECT_STREQ(KX_string_get_cstr(s), "");
    EXPECT_EQ(g_StringEmpty.refcount, -1);
}

// A copy shares the block (refcount 2). Appending to t moves t to its own block and leaves s as
// the only holder of the old one.
TEST(KxStringCore, CopySharesAndAppendUnshares) {
    KX_string s = KX_string_from_cstr("abc");
    KX_string t = KX_string_make_copy(s);
    EXPECT_EQ(s.block(), t.block());
    EXPECT_EQ(s.block()->refcount, 2);
    ASSERT_TRUE(KX_string_append_cstr(&t, "def"));
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(t, "abcdef");
    EXPECT_EQ(s.block()->refcount, 1);
}

// Copying a value onto itself must not release its block first, so refcount stays 1. Copying an
// empty text gives the shared empty block.
TEST(KxStringCore, CopyOntoItselfAndCopyOfEmpty) {
    KX_string s = KX_string_from_cstr("abc");
    KX_string_copy(&s, s);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.block()->refcount, 1);
    KX_string_copy(&s, KX_string_from_cstr(""));
    EXPECT_EQ(s.block(), &g_StringEmpty);
}

// alloc(100) gives at least 104 bytes of capacity and moves s off the block it shared, keeping its
// text. A second alloc on the now-private block keeps the text too.
TEST(KxStringCore, AllocKeepsTextAndUnshares) {
    KX_string s = KX_string_from_cstr("abc");
    const KX_string shared = s;
    ASSERT_TRUE(KX_string_alloc(&s, 100));
    EXPECT_GE(KX_string_get_capacity(s), 104u);
    EXPECT_NE(s.block(), shared.block());
    EXPECT_EQ(s, "abc");
    ASSERT_TRUE(KX_string_alloc(&s, 200));  // private: grows in place
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(shared, "abc");
}

// Each append doubles the length: 10·2^6 = 640. Because the source is the string itself, its bytes
// must stay readable while its block grows.
TEST(KxStringCore, AppendFromItselfSurvivesGrowth) {
    KX_string s = KX_string_from_cstr("0123456789");
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(KX_string_append(&s, s));
    EXPECT_EQ(KX_string_get_len(s), 640u);
    EXPECT_EQ(s.view().substr(630), "0123456789");
}

// Each operation runs on "abcd", first unshared and then while other holds the same block. ok is
// its expected return and after the expected text. Offsets past the source end append nothing but
// still succeed. Counts past the end are clipped: offset 2 with count 9 of "0123" gives "23".
// Copying a null C string fails and keeps the old text.
TEST(KxStringCore, StoringAndAppendingParts) {
    struct Case {
        const char* name;
        bool (*store)(KX_string*);
        bool ok;
        const char* after;
    };
    const Case cases[] = {
        {"copy cstr", [](KX_string* s) { return KX_string_copy_cstr(s, "new"); }, true, "new"},
        {"copy empty cstr", [](KX_string* s) { return KX_string_copy_cstr(s, ""); }, true, ""},
        {"copy null cstr", [](KX_string* s) { return KX_string_copy_cstr(s, nullptr); }, false, "abcd"},
        {"clone", [](KX_string* s) { return KX_string_clone(s, KX_string_from_cstr("xy")); }, true, "xy"},
        {"clone empty", [](KX_string* s) { return KX_string_clone(s, KX_EMPTY_STRING); }, true, ""},
        {"clear", KX_string_clear, true, ""},
        {"shrink", KX_string_shrink, true, "abcd"},
        {"appendn", [](KX_string* s) { return KX_string_appendn(s, KX_string_from_cstr("0123"), 1, 2); }, true, "abcd12"},
        {"appendn clipped", [](KX_string* s) { return KX_string_appendn(s, KX_string_from_cstr("0123"), 2, 9); }, true, "abcd23"},
        {"appendn offset beyond", [](KX_string* s) { return KX_string_appendn(s, KX_string_from_cstr("01"), 5, 1); }, true, "abcd"},
        {"append cstrn", [](KX_string* s) { return KX_string_append_cstrn(s, "0123", 3, 9); }, true, "abcd3"},
        {"append char", [](KX_string* s) { return KX_string_append_char(s, '-', 3); }, true, "abcd---"},
        // A variable may be given its own text as the source.
        {"copy own cstr", [](KX_string* s) { return KX_string_copy_cstr(s, s->c_str()); }, true, "abcd"},
        {"copy own tail", [](KX_string* s) { return KX_string_copy_cstr(s, s->c_str() + 2); }, true, "cd"},
        {"clone itself", [](KX_string* s) { return KX_string_clone(s, *s); }, true, "abcd"},
    };
    for (const Case& c : cases) {
        // In the shared run, other holds a second reference, which must keep reading "abcd"
        // whatever was done to s.
        for (const bool shared : {false, true}) {
            KX_string s = KX_string_from_cstr("abcd");
            const KX_string other = shared ? s : KX_string();
            EXPECT_EQ(c.store(&s), c.ok) << c.name;
            EXPECT_EQ(s, c.after) << c.name << (shared ? " (shared)" : "");
            if (shared) {
                EXPECT_EQ(other, "abcd") << c.name;
            }
        }
    }
}

// A clone gets a new block, except the clone of an empty value, which is the shared empty block,
// as is from_char with count 0. get_char past the end or on a null value gives '\0'.
TEST(KxStringCore, ClonesAndCharacters) {
    const KX_string s = KX_string_from_cstr("abc");
    const KX_string clone = KX_string_make_clone(s);
    EXPECT_EQ(clone, "abc");
    EXPECT_NE(clone.block(), s.block());
    EXPECT_EQ(KX_string_make_clone(KX_EMPTY_STRING).block(), &g_StringEmpty);
    EXPECT_EQ(KX_string_from_char('z', 3), "zzz");
    EXPECT_EQ(KX_string_from_char('z', 0).block(), &g_StringEmpty);
    EXPECT_EQ(KX_string_get_char(s, 2), 'c');
    EXPECT_EQ(KX_string_get_char(s, 3), '\0');
    EXPECT_EQ(KX_string_get_char(KX_string(nullptr), 0), '\0');
    EXPECT_EQ(KX_string_get_blen(s), 3u);
}

// The expected capacities fit (n+1 rounded up to 16) + 3: for example n=100 gives 112 + 3 = 115,
// and n=16 gives 32 + 3 = 35. Each is at least n+4.
TEST(KxStringCore, FreshBlockSizes) {
    struct Case { uint32_t n; uint32_t capacity; };
    for (const Case c : {Case{0, 19}, Case{15, 19}, Case{16, 35}, Case{100, 115}}) {
        KX_string s;
        ASSERT_TRUE(KX_string_alloc(&s, c.n));
        EXPECT_EQ(KX_string_get_capacity(s), c.capacity) << c.n;
        EXPECT_GE(KX_string_get_capacity(s), c.n + 4);
    }
}

// A null value counts as empty but reports KX_STRING_INVALID_INDEX as its length and null as its
// text. Appending a null C string, to a null pointer, or zero characters fails, and
// from_cstr(nullptr) yields the empty value.
TEST(KxStringCore, NullValuesGiveFailureResults) {
    const KX_string null_value(nullptr);
    EXPECT_TRUE(KX_string_is_empty(null_value));
    EXPECT_EQ(KX_string_get_len(null_value), KX_STRING_INVALID_INDEX);
    EXPECT_EQ(KX_string_get_cstr(null_value), nullptr);
    EXPECT_FALSE(KX_string_append_cstr(nullptr, "x"));
    KX_string s;
    EXPECT_FALSE(KX_string_append_cstr(&s, nullptr));
    EXPECT_FALSE(KX_string_append_char(&s, 'x', 0));
    EXPECT_TRUE(KX_string_from_cstr(nullptr) == KX_EMPTY_STRING);
}

}  // namespace

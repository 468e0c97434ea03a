// Sharing, copy-on-write and appending of KX_string.
#include "base/kx_string.h"

#include <gtest/gtest.h>

namespace {

TEST(KxStringCore, EmptyValueIsSharedAndDestroyable) {
    KX_string s;
    EXPECT_EQ(s.block(), &g_StringEmpty);
    KX_string_destroy(&s);
    KX_string_destroy(&s);
    EXPECT_STREQ(KX_string_get_cstr(s), "");
    EXPECT_EQ(g_StringEmpty.refcount, -1);
}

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

TEST(KxStringCore, CopyOntoItselfAndCopyOfEmpty) {
    KX_string s = KX_string_from_cstr("abc");
    KX_string_copy(&s, s);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.block()->refcount, 1);
    KX_string_copy(&s, KX_string_from_cstr(""));
    EXPECT_EQ(s.block(), &g_StringEmpty);
}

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

TEST(KxStringCore, AppendFromItselfSurvivesGrowth) {
    KX_string s = KX_string_from_cstr("0123456789");
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(KX_string_append(&s, s));
    EXPECT_EQ(KX_string_get_len(s), 640u);
    EXPECT_EQ(s.view().substr(630), "0123456789");
}

TEST(KxStringCore, FreshBlockSizes) {
    struct Case { uint32_t n; uint32_t capacity; };
    for (const Case c : {Case{0, 19}, Case{15, 19}, Case{16, 35}, Case{100, 115}}) {
        KX_string s;
        ASSERT_TRUE(KX_string_alloc(&s, c.n));
        EXPECT_EQ(KX_string_get_capacity(s), c.capacity) << c.n;
        EXPECT_GE(KX_string_get_capacity(s), c.n + 4);
    }
}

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

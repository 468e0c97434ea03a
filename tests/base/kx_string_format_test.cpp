// printf-style formatting into a KX_string, and byte iteration.
#include <gtest/gtest.h>

#include <string>

#include "base/kx_string.h"

namespace {

// The width-5, zero-padded, one-decimal conversion turns 2.5 into "002.5". The copy taken before
// the call still reads "old text", so the block it shared is not written into.
TEST(KxStringFormat, UnboundedReplacesTheText) {
    KX_string s = KX_string_from_cstr("old text");
    const KX_string shared = s;
    ASSERT_TRUE(KX_string_printf(&s, "%s-%d-%05.1f", "x", 42, 2.5));
    EXPECT_EQ(s, "x-42-002.5");
    EXPECT_EQ(shared, "old text");
}

TEST(KxStringFormat, UnboundedLengthLimit) {
    struct Case { size_t length; bool ok; };
    // The largest text whose terminator still fits the 4 MiB buffer, and the first one beyond.
    for (const Case c : {Case{1500, true}, Case{4194303, true}, Case{4194304, false}}) {
        KX_string s = KX_string_from_cstr("old");
        const std::string text(c.length, 'q');
        EXPECT_EQ(KX_string_printf(&s, "%s", text.c_str()), c.ok) << c.length;
        // On failure the target is left empty rather than keeping "old".
        EXPECT_EQ(KX_string_get_len(s), c.ok ? c.length : 0u) << c.length;
        EXPECT_EQ(s.view() == text, c.ok) << c.length;
    }
}

// The argument points into the target's own text; the result "[abc]" shows that it is read before
// the target is replaced. An empty result yields the shared empty block.
TEST(KxStringFormat, UnboundedMayReadItsOwnTarget) {
    KX_string s = KX_string_from_cstr("abc");
    ASSERT_TRUE(KX_string_printf(&s, "[%s]", s.c_str()));
    EXPECT_EQ(s, "[abc]");
    ASSERT_TRUE(KX_string_printf(&s, "%s", ""));
    EXPECT_EQ(s.block(), &g_StringEmpty);
}

// The size counts the terminator, so "abc" fits in 4 but "abcd" needs 5 and fails. Each failing
// row empties the target, while the earlier copy keeps "previous".
TEST(KxStringFormat, Bounded) {
    struct Case { uint32_t size; const char* text; bool ok; const char* result; };
    const Case cases[] = {
        {4, "abc", true, "abc"},
        {4, "abcd", false, ""},   // no room for the terminator: nothing is kept
        {4, "", false, ""},       // an empty result fails
        {100, "abcd", true, "abcd"},
        {1, "a", false, ""},
    };
    for (const Case& c : cases) {
        KX_string s = KX_string_from_cstr("previous");
        const KX_string shared = s;
        EXPECT_EQ(KX_string_nprintf(&s, c.size, "%s", c.text), c.ok) << c.text << "/" << c.size;
        EXPECT_EQ(s, c.result) << c.text << "/" << c.size;
        EXPECT_EQ(shared, "previous");
    }
    KX_string s = KX_string_from_cstr("x");
    // A size of zero also fails but, unlike the rows above, leaves the old text in place.
    EXPECT_FALSE(KX_string_nprintf(&s, 0, "%s", "a"));
    EXPECT_EQ(s, "x");
}

TEST(KxStringFormat, NullTargets) {
    KX_string null_value(nullptr);
    EXPECT_FALSE(KX_string_printf(nullptr, "%d", 1));
    EXPECT_FALSE(KX_string_printf(&null_value, "%d", 1));
    EXPECT_FALSE(KX_string_nprintf(&null_value, 8, "%d", 1));
    // The failed calls leave a null value null rather than making it empty.
    EXPECT_TRUE(null_value.is_null());
}

TEST(KxStringIterate, WalksBytesUntilNul) {
    KX_string value;
    // Four bytes are stored with a NUL at index 2, so the stored length reaches past the NUL.
    ASSERT_TRUE(KX_string_append_char_buf(&value, "ab\0c", 4));
    uint32_t cursor = 77;
    // it_start resets the cursor from 77 to 0 and returns that index.
    EXPECT_EQ(KX_string_it_start(value, &cursor), 0u);
    EXPECT_EQ(cursor, 0u);
    std::string walked;
    // Each it_next returns a one-byte string and advances the cursor. The walk stops at the NUL
    // with the cursor on index 2, and later calls return the empty block without moving it.
    for (KX_string ch = KX_string_it_next(value, &cursor); !ch.empty();
         ch = KX_string_it_next(value, &cursor)) {
        EXPECT_EQ(KX_string_get_len(ch), 1u);
        walked += ch.str();
    }
    EXPECT_EQ(walked, "ab");
    EXPECT_EQ(cursor, 2u);
    EXPECT_EQ(KX_string_it_next(value, &cursor).block(), &g_StringEmpty);
    EXPECT_EQ(cursor, 2u);
}

// Empty text yields nothing and leaves the cursor at 0. A null text or a null cursor pointer makes
// it_start return KX_STRING_INVALID_INDEX and it_next return empty.
TEST(KxStringIterate, EmptyAndNull) {
    uint32_t cursor = 0;
    EXPECT_TRUE(KX_string_it_next(KX_EMPTY_STRING, &cursor).empty());
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(KX_string_it_start(KX_string(nullptr), &cursor), KX_STRING_INVALID_INDEX);
    EXPECT_EQ(KX_string_it_start(KX_EMPTY_STRING, nullptr), KX_STRING_INVALID_INDEX);
    EXPECT_TRUE(KX_string_it_next(KX_string(nullptr), &cursor).empty());
    EXPECT_TRUE(KX_string_it_next(KX_string_from_cstr("a"), nullptr).empty());
}

}  // namespace

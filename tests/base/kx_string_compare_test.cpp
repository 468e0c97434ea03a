// Equality tests and case mapping of KX_string.
#include <gtest/gtest.h>

#include "base/kx_string.h"

namespace {

// exact is the expected result of KX_string_cmp and KX_string_cmp_cstr. nocase is the expected
// result of the two _nocase variants.
struct CompareCase {
    const char* a;
    const char* b;
    int exact;
    int nocase;
};

// Exact comparison gives 0 for equal texts and -1 for different lengths. Otherwise it gives the
// sign of the first differing unsigned byte: "abd" against "abc" is 1, and 0xff against 'a' is 1.
// The _nocase variants give -1 for every mismatch, even where exact comparison gives 1.
TEST(KxStringCompare, ExactAndCaseInsensitive) {
    const CompareCase cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "abcd", -1, -1},  // lengths differ
        {"abcd", "abc", -1, -1},
        {"abd", "abc", 1, -1},
        {"abc", "abd", -1, -1},
        {"ABC", "abc", -1, 0},
        {"\xff", "a", 1, -1},     // bytes compare as unsigned
        {"", "", 0, 0},
    };
    for (const CompareCase& c : cases) {
        const KX_string a = KX_string_from_cstr(c.a);
        const KX_string b = KX_string_from_cstr(c.b);
        EXPECT_EQ(KX_string_cmp(a, b), c.exact) << c.a << " vs " << c.b;
        EXPECT_EQ(KX_string_cmp_cstr(a, c.b), c.exact) << c.a << " vs " << c.b;
        EXPECT_EQ(KX_string_cmp_nocase(a, b), c.nocase) << c.a << " vs " << c.b;
        EXPECT_EQ(KX_string_cmp_cstr_nocase(a, c.b), c.nocase) << c.a << " vs " << c.b;
    }
}

// A null value compares unequal to an empty value, to another null and to a null C string, in
// either order, always giving -1.
TEST(KxStringCompare, NullSidesAreNeverEqual) {
    const KX_string null_value(nullptr);
    const KX_string empty;
    EXPECT_EQ(KX_string_cmp(null_value, empty), -1);
    EXPECT_EQ(KX_string_cmp(empty, null_value), -1);
    EXPECT_EQ(KX_string_cmp_nocase(null_value, null_value), -1);
    EXPECT_EQ(KX_string_cmp_cstr(empty, nullptr), -1);
    EXPECT_EQ(KX_string_cmp_cstr_nocase(null_value, ""), -1);
}

// make_upper and make_lower change the value in place, and digits, spaces and punctuation stay as
// they are. to_upper returns a new value and leaves s unchanged.
TEST(KxStringCase, MappingOnlyTouchesLetters) {
    KX_string s = KX_string_from_cstr("Mixed Case 1.x_Y");
    ASSERT_TRUE(KX_string_make_upper(&s));
    EXPECT_EQ(s, "MIXED CASE 1.X_Y");
    ASSERT_TRUE(KX_string_make_lower(&s));
    EXPECT_EQ(s, "mixed case 1.x_y");
    EXPECT_EQ(KX_string_to_upper(s), "MIXED CASE 1.X_Y");
    EXPECT_EQ(s, "mixed case 1.x_y");
}

// Upper-casing a value that shares its block with s must detach it first. The result of to_lower
// on a temporary holds the only reference.
TEST(KxStringCase, ChangeNeverShowsThroughSharedCopy) {
    const KX_string s = KX_string_from_cstr("abc");
    KX_string t = KX_string_make_copy(s);
    ASSERT_TRUE(KX_string_make_upper(&t));
    EXPECT_EQ(t, "ABC");
    EXPECT_EQ(s, "abc");

    const KX_string lower = KX_string_to_lower(KX_string_from_cstr("ABC"));
    EXPECT_EQ(lower, "abc");
    EXPECT_EQ(lower.block()->refcount, 1);
}

// Lowering an empty value succeeds and keeps the shared empty block. A null value or null pointer
// is refused, and to_upper of a null value gives the empty block.
TEST(KxStringCase, EmptyAndNull) {
    KX_string empty;
    EXPECT_TRUE(KX_string_make_lower(&empty));
    EXPECT_EQ(empty.block(), &g_StringEmpty);
    KX_string null_value(nullptr);
    EXPECT_FALSE(KX_string_make_upper(&null_value));
    EXPECT_FALSE(KX_string_make_upper(nullptr));
    EXPECT_EQ(KX_string_to_upper(null_value).block(), &g_StringEmpty);
    EXPECT_EQ(KX_string_to_lower(KX_EMPTY_STRING).block(), &g_StringEmpty);
}

}  // namespace

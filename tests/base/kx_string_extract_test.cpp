// Left, right and middle parts of a KX_string, and tokenizing.
#include <gtest/gtest.h>

#include "base/kx_string.h"

namespace {

// Each row applies one extraction to "abcd". Counts past the end are clipped, so left 9 and right
// 9 give the whole text and substr(2, 9) gives "cd". Empty results must be the shared
// g_StringEmpty block.
TEST(KxStringExtract, Parts) {
    // A lambda without captures converts to a plain function pointer, so each row can carry its
    // own call.
    struct Case { const char* name; KX_string (*take)(const KX_string&); const char* expected; };
    const Case cases[] = {
        {"left 2", [](const KX_string& v) { return KX_string_get_left(v, 2); }, "ab"},
        {"left 0", [](const KX_string& v) { return KX_string_get_left(v, 0); }, ""},
        {"left all", [](const KX_string& v) { return KX_string_get_left(v, 9); }, "abcd"},
        {"right 1", [](const KX_string& v) { return KX_string_get_right(v, 1); }, "d"},
        {"right 0", [](const KX_string& v) { return KX_string_get_right(v, 0); }, ""},
        {"right all", [](const KX_string& v) { return KX_string_get_right(v, 9); }, "abcd"},
        {"substr", [](const KX_string& v) { return KX_string_get_substr(v, 1, 2); }, "bc"},
        {"substr clipped", [](const KX_string& v) { return KX_string_get_substr(v, 2, 9); }, "cd"},
        {"substr beyond", [](const KX_string& v) { return KX_string_get_substr(v, 4, 1); }, ""},
        {"substr none", [](const KX_string& v) { return KX_string_get_substr(v, 1, 0); }, ""},
    };
    const KX_string value = KX_string_from_cstr("abcd");
    for (const Case& c : cases) {
        const KX_string part = c.take(value);
        EXPECT_EQ(part, c.expected) << c.name;
        if (c.expected[0] == '\0') {
            EXPECT_EQ(part.block(), &g_StringEmpty) << c.name;
        }
        // Null and empty inputs give the empty block in every row, whatever the counts.
        EXPECT_EQ(c.take(KX_string(nullptr)).block(), &g_StringEmpty) << c.name;
        EXPECT_EQ(c.take(KX_EMPTY_STRING).block(), &g_StringEmpty) << c.name;
    }
    EXPECT_EQ(value, "abcd");
    EXPECT_EQ(KX_string_get_left(value, 4).block(), value.block());  // the whole text is shared
}

// The first call skips the leading spaces, returns "a" and stores in rest the text from the
// delimiter after the token, ",b". Passing KX_EMPTY_STRING continues from rest: the comma is
// skipped, "b" is returned and rest becomes empty. A third call then returns the g_StringEmpty
// block.
TEST(KxStringExtract, TokensContinueWithTheRest) {
    KX_string rest;
    const KX_string source = KX_string_from_cstr("  a,b");
    EXPECT_EQ(KX_string_tok(source, " ,", &rest), "a");
    EXPECT_EQ(rest, ",b");
    EXPECT_EQ(KX_string_tok(KX_EMPTY_STRING, " ,", &rest), "b");
    EXPECT_TRUE(rest.empty());
    const KX_string last = KX_string_tok(KX_EMPTY_STRING, " ,", &rest);
    EXPECT_EQ(last.block(), &g_StringEmpty);
    EXPECT_EQ(source, "  a,b");
}

TEST(KxStringExtract, TokenEdgeCases) {
    struct Case { const char* source; const char* delimiters; const char* token; const char* rest; };
    const Case cases[] = {
        {",,,", ",", "", ""},           // only delimiters
        {"abc", ",", "abc", ""},        // no delimiter at all
        {"abc", "", "abc", ""},
        {"a,,b", ",", "a", ",,b"},      // the rest begins with the delimiter
        {",a", ",", "a", ""},
    };
    for (const Case& c : cases) {
        // Rest starts as "old", so each row shows that it is overwritten, also when the expected
        // rest is empty.
        KX_string rest = KX_string_from_cstr("old");
        EXPECT_EQ(KX_string_tok(KX_string_from_cstr(c.source), c.delimiters, &rest), c.token)
            << c.source;
        EXPECT_EQ(rest, c.rest) << c.source;
    }
}

// Null delimiters, a null rest pointer, a null rest value or a null source each give an empty
// token.
TEST(KxStringExtract, TokenWithNullArguments) {
    KX_string rest = KX_string_from_cstr("a,b");
    KX_string null_rest(nullptr);
    const KX_string value = KX_string_from_cstr("x");
    EXPECT_TRUE(KX_string_tok(value, nullptr, &rest).empty());
    EXPECT_TRUE(KX_string_tok(value, ",", nullptr).empty());
    EXPECT_TRUE(KX_string_tok(value, ",", &null_rest).empty());
    EXPECT_TRUE(KX_string_tok(KX_string(nullptr), ",", &rest).empty());
    // Rest was passed to the first and last calls and still reads "a,b", so those failures leave
    // it untouched.
    EXPECT_EQ(rest, "a,b");
}

}  // namespace

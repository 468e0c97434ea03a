// Searching KX_string text: needles, bytes, byte sets and counts.
#include <gtest/gtest.h>

#include <string>

#include "base/kx_string.h"

namespace {

// The searches below return this index when nothing is found.
constexpr uint32_t kNone = KX_STRING_INVALID_INDEX;

// Each row checks find and rfind from one start, with the needle both as a KX_string and as a C
// string.
struct NeedleCase {
    const char* text;
    uint32_t start;
    const char* needle;
    uint32_t find;
    uint32_t rfind;
};

// find takes the first match that starts at or after start and lies wholly inside the text. rfind
// takes the last match starting at or before start, and a start past the end counts from the end.
// With "abcabc" and "bc", rfind from 0 finds nothing, since matches start at 1 and 4, and from 2
// it returns 1. An empty needle matches nothing.
TEST(KxStringSearch, NeedleForwardAndBackward) {
    const NeedleCase cases[] = {
        {"abcabc", 0, "bc", 1, kNone},
        {"abcabc", 2, "bc", 4, 1},
        {"abcabc", 4, "bc", 4, 4},
        {"abcabc", 5, "bc", kNone, 4},       // forward: would not lie wholly inside the text
        {"abcabc", 100, "bc", kNone, 4},     // backward: a start beyond the text is its end
        {"abcabc", 0, "abc", 0, 0},
        {"abcabc", 0, "abcabc", 0, 0},
        {"abc", 0, "abcd", kNone, kNone},    // needle longer than the text
        {"abc", 0, "", kNone, kNone},        // empty needle
        {"", 0, "a", kNone, kNone},
        {"abc", 0, "x", kNone, kNone},
        {"aaaa", 1, "aa", 1, 1},
    };
    for (const NeedleCase& c : cases) {
        const KX_string text = KX_string_from_cstr(c.text);
        const KX_string needle = KX_string_from_cstr(c.needle);
        EXPECT_EQ(KX_string_find(text, c.start, needle), c.find) << c.text << " " << c.needle;
        EXPECT_EQ(KX_string_find_cstr(text, c.start, c.needle), c.find) << c.text;
        EXPECT_EQ(KX_string_rfind(text, c.start, needle), c.rfind) << c.text << " " << c.needle;
        EXPECT_EQ(KX_string_rfind_cstr(text, c.start, c.needle), c.rfind) << c.text;
    }
}

// Needle and byte searches run over the stored length, past the NUL at index 1.
TEST(KxStringSearch, NeedleFindsTextAfterEmbeddedNul) {
    KX_string text;
    ASSERT_TRUE(KX_string_append_char_buf(&text, "a\0bc", 4));
    EXPECT_EQ(KX_string_find_cstr(text, 0, "bc"), 2u);
    EXPECT_EQ(KX_string_find_char(text, 0, 'c'), 3u);
}

// The dots sit at 1 and 3. find_char includes the start itself and rfind_char looks at or before
// it. A start of 99 finds nothing upward but counts from the end downward.
TEST(KxStringSearch, SingleBytes) {
    const KX_string text = KX_string_from_cstr("a.b.c");
    struct Case { uint32_t start; uint32_t find; uint32_t rfind; };
    const Case cases[] = {{0, 1, kNone}, {1, 1, 1}, {2, 3, 1}, {4, kNone, 3}, {99, kNone, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(KX_string_find_char(text, c.start, '.'), c.find) << c.start;
        EXPECT_EQ(KX_string_rfind_char(text, c.start, '.'), c.rfind) << c.start;
    }
    EXPECT_EQ(KX_string_rfind_char(KX_EMPTY_STRING, 0, 'a'), kNone);
}

struct SetCase {
    const char* text;
    const char* set;
    uint32_t start;
    uint32_t first_of;
    uint32_t first_not_of;
    uint32_t last_of;
    uint32_t last_not_of;
};

// first_of and first_not_of scan upward from start. last_of and last_not_of scan downward, from
// the last byte when start lies past it. For "abc" with set "a" from 2, the upward scan sees only
// 'c', so first_of finds nothing and first_not_of returns 2. Downward, last_of reaches 'a' at 0.
// An empty set or empty text matches nothing.
TEST(KxStringSearch, ByteSets) {
    const SetCase cases[] = {
        {"abc", "a", 2, kNone, 2, 0, 2},
        {"aaa", "a", 2, 2, kNone, 2, kNone},
        {"aaa", "a", 0, 0, kNone, 0, kNone},
        {"a/b\\c", "/\\", 0, 1, 0, kNone, 0},
        {"a/b\\c", "/\\", 4, kNone, 4, 3, 4},
        {"a/b\\c", "/\\", 99, kNone, kNone, 3, 4},  // upward: nothing at or beyond the end
        {"x", "xyz", 0, 0, kNone, 0, kNone},         // set longer than the text
        {"abc", "", 0, kNone, kNone, kNone, kNone},  // empty set
        {"", "a", 0, kNone, kNone, kNone, kNone},
    };
    for (const SetCase& c : cases) {
        const KX_string text = KX_string_from_cstr(c.text);
        const KX_string set = KX_string_from_cstr(c.set);
        // SCOPED_TRACE tags each failure with text, set and start, since the checks below carry no
        // message of their own.
        SCOPED_TRACE(std::string(c.text) + " / " + c.set + " from " + std::to_string(c.start));
        EXPECT_EQ(KX_string_find_first_of(text, set, c.start), c.first_of);
        EXPECT_EQ(KX_string_find_first_of_cstr(text, c.set, c.start), c.first_of);
        EXPECT_EQ(KX_string_find_first_not_of(text, set, c.start), c.first_not_of);
        EXPECT_EQ(KX_string_find_first_not_of_cstr(text, c.set, c.start), c.first_not_of);
        EXPECT_EQ(KX_string_find_last_of(text, set, c.start), c.last_of);
        EXPECT_EQ(KX_string_find_last_of_cstr(text, c.set, c.start), c.last_of);
        EXPECT_EQ(KX_string_find_last_not_of(text, set, c.start), c.last_not_of);
        EXPECT_EQ(KX_string_find_last_not_of_cstr(text, c.set, c.start), c.last_not_of);
    }
}

// Set searches end at the first NUL: 'd' at 4 is not found, and the downward search from 4 returns
// 'a' at 0.
TEST(KxStringSearch, SetSearchesStopAtNul) {
    KX_string text;
    ASSERT_TRUE(KX_string_append_char_buf(&text, "ab\0cd", 5));
    EXPECT_EQ(KX_string_find_first_of_cstr(text, "d", 0), kNone);
    EXPECT_EQ(KX_string_find_last_of_cstr(text, "ad", 4), 0u);
}

// By these rows the result is the index of the last byte that is not a space or tab: "ab \t "
// gives 1, and blank-only or empty text gives kNone.
TEST(KxStringSearch, LastWhitespaceFromEnd) {
    struct Case { const char* text; uint32_t expected; };
    for (const Case& c : {Case{"ab \t ", 1}, Case{"ab", 1}, Case{" \t", kNone}, Case{"", kNone},
                          Case{"a b", 2}}) {
        EXPECT_EQ(KX_string_find_last_whitespace_from_end(KX_string_from_cstr(c.text)),
                  c.expected)
            << c.text;
    }
}

// freq_cstr counts occurrences that do not overlap, so "aaaa" holds "aa" twice; an empty needle
// counts 0.
TEST(KxStringSearch, Frequencies) {
    struct Case { const char* text; const char* needle; int freq_cstr; int freq_first_byte; };
    const Case cases[] = {
        {"aaaa", "aa", 2, 4},  // occurrences do not overlap
        {"abab", "ab", 2, 2},
        {"abc", "x", 0, 0},
        {"", "a", 0, 0},
        {"abc", "", 0, 1},
    };
    for (const Case& c : cases) {
        const KX_string text = KX_string_from_cstr(c.text);
        EXPECT_EQ(KX_string_freq_cstr(text, c.needle), c.freq_cstr) << c.text;
        // freq counts one byte. With an empty needle the row falls back to 'a', which occurs once
        // in "abc".
        EXPECT_EQ(KX_string_freq(text, c.needle[0] != '\0' ? c.needle[0] : 'a'),
                  c.freq_first_byte)
            << c.text;
    }
}

TEST(KxStringSearch, NullArgumentsFindNothing) {
    const KX_string null_value(nullptr);
    const KX_string text = KX_string_from_cstr("abc");
    EXPECT_EQ(KX_string_find(null_value, 0, text), kNone);
    EXPECT_EQ(KX_string_find(text, 0, null_value), kNone);
    EXPECT_EQ(KX_string_find_cstr(text, 0, nullptr), kNone);
    EXPECT_EQ(KX_string_rfind(text, 0, null_value), kNone);
    EXPECT_EQ(KX_string_rfind_cstr(null_value, 0, "a"), kNone);
    EXPECT_EQ(KX_string_find_char(null_value, 0, 'a'), kNone);
    EXPECT_EQ(KX_string_rfind_char(null_value, 0, 'a'), kNone);
    EXPECT_EQ(KX_string_find_first_of(text, null_value, 0), kNone);
    EXPECT_EQ(KX_string_find_first_of_cstr(text, nullptr, 0), kNone);
    EXPECT_EQ(KX_string_find_last_not_of_cstr(null_value, "a", 0), kNone);
    EXPECT_EQ(KX_string_find_last_whitespace_from_end(null_value), kNone);
    // On a null text freq returns -1, while freq_cstr returns 0.
    EXPECT_EQ(KX_string_freq(null_value, 'a'), -1);
    EXPECT_EQ(KX_string_freq_cstr(null_value, "a"), 0);
    EXPECT_EQ(KX_string_freq_cstr(text, nullptr), 0);
}

}  // namespace

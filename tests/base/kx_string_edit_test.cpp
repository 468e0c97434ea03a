// Inserting, removing, trimming and replacing KX_string text, and copy-on-write for each change.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/kx_string.h"

namespace {

using Edit = std::function<bool(KX_string*)>;

// One edit case: the starting text, the edit to apply, and the text expected afterwards.
struct EditCase {
    const char* name;
    const char* before;
    Edit edit;
    const char* after;
};

// Every edit must succeed. When the result is empty, the value must be the shared empty block
// rather than a private block of length 0.
void run_edit_cases(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
        KX_string s = KX_string_from_cstr(c.before);
        EXPECT_TRUE(c.edit(&s)) << c.name;
        EXPECT_EQ(s, c.after) << c.name;
        if (c.after[0] == '\0') {
            EXPECT_EQ(s.block(), &g_StringEmpty) << c.name;
        }
    }
}

// Positions past the end insert at the end. The _cstrn and n forms take a source offset and count,
// with the count clipped to the source and an offset past it inserting nothing. Inserting a value
// into itself reads the original "abc", giving "a"+"abc"+"bc". Inserting into an empty value still
// leaves it empty.
TEST(KxStringEdit, Inserting) {
    run_edit_cases({
        {"at start", "abc", [](KX_string* s) { return KX_string_insert_cstr(s, 0, "XY"); }, "XYabc"},
        {"in middle", "abc", [](KX_string* s) { return KX_string_insert_cstr(s, 1, "XY"); }, "aXYbc"},
        {"at end", "abc", [](KX_string* s) { return KX_string_insert_cstr(s, 3, "XY"); }, "abcXY"},
        {"beyond end", "abc", [](KX_string* s) { return KX_string_insert_cstr(s, 9, "XY"); }, "abcXY"},
        {"into empty", "", [](KX_string* s) { return KX_string_insert_cstr(s, 0, "abc"); }, ""},
        {"empty source", "abc", [](KX_string* s) { return KX_string_insert_cstr(s, 0, ""); }, "abc"},
        {"cstrn part", "ab", [](KX_string* s) { return KX_string_insert_cstrn(s, 1, "0123", 1, 2); }, "a12b"},
        {"cstrn clipped", "ab", [](KX_string* s) { return KX_string_insert_cstrn(s, 1, "0123", 2, 9); }, "a23b"},
        {"cstrn offset beyond", "ab", [](KX_string* s) { return KX_string_insert_cstrn(s, 1, "01", 5, 1); }, "ab"},
        {"value", "ab", [](KX_string* s) { return KX_string_insert(s, 1, KX_string_from_cstr("--")); }, "a--b"},
        {"valuen", "ab", [](KX_string* s) { return KX_string_insertn(s, 2, KX_string_from_cstr("xyz"), 1, 1); }, "aby"},
        {"char", "ab", [](KX_string* s) { return KX_string_insert_char(s, 1, '.'); }, "a.b"},
        {"charn", "ab", [](KX_string* s) { return KX_string_insert_charn(s, 1, '.', 3); }, "a...b"},
        {"charn zero", "ab", [](KX_string* s) { return KX_string_insert_charn(s, 1, '.', 0); }, "ab"},
        {"itself", "abc", [](KX_string* s) { return KX_string_insert(s, 1, *s); }, "aabcbc"},
    });
}

// The source pointer points into s's own block, which must be reallocated to fit 24 bytes. The 8
// bytes from offset 8 must still be read correctly and put in front of the original text.
TEST(KxStringEdit, InsertingFromOwnTextAcrossGrowth) {
    KX_string s = KX_string_from_cstr("0123456789abcdef");  // a full block: inserting must grow it
    ASSERT_TRUE(KX_string_insert_cstrn(&s, 0, s.c_str(), 8, 8));
    EXPECT_EQ(s, "89abcdef0123456789abcdef");
}

// Erase and truncate clip their ranges, and start positions past the end change nothing. With the
// flag set, removal repeats on the joined text: taking "ab" out of "aabb" leaves "ab", which is
// then removed too. Trimming treats space, \t, \r, \n, \v and \f as whitespace.
TEST(KxStringEdit, Removing) {
    run_edit_cases({
        {"erase middle", "abcdef", [](KX_string* s) { return KX_string_erase(s, 1, 2); }, "adef"},
        {"erase all", "abcdef", [](KX_string* s) { return KX_string_erase(s, 0, 6); }, ""},
        {"erase clipped", "abcdef", [](KX_string* s) { return KX_string_erase(s, 4, 99); }, "abcd"},
        {"erase beyond", "abcdef", [](KX_string* s) { return KX_string_erase(s, 9, 1); }, "abcdef"},
        {"erase none", "abcdef", [](KX_string* s) { return KX_string_erase(s, 2, 0); }, "abcdef"},
        {"erase empty", "", [](KX_string* s) { return KX_string_erase(s, 0, 3); }, ""},
        {"removen", "abcdef", [](KX_string* s) { return KX_string_removen(s, 5, 1); }, "abcde"},
        {"truncate", "abcdef", [](KX_string* s) { return KX_string_truncate(s, 2); }, "ab"},
        {"truncate to 0", "abcdef", [](KX_string* s) { return KX_string_truncate(s, 0); }, ""},
        {"truncate longer", "abc", [](KX_string* s) { return KX_string_truncate(s, 9); }, "abc"},
        {"remove first", "aabb", [](KX_string* s) { return KX_string_remove_cstr(s, "ab", false); }, "ab"},
        {"remove joined", "aabb", [](KX_string* s) { return KX_string_remove_cstr(s, "ab", true); }, ""},
        {"remove all", "x-y-z", [](KX_string* s) { return KX_string_remove_cstr(s, "-", true); }, "xyz"},
        {"remove missing", "abc", [](KX_string* s) { return KX_string_remove_cstr(s, "x", true); }, "abc"},
        {"remove value", "abc", [](KX_string* s) { return KX_string_remove(s, KX_string_from_cstr("b"), false); }, "ac"},
        {"remove itself", "abc", [](KX_string* s) { return KX_string_remove(s, *s, true); }, ""},
        {"trim start", " \t\r\nab ", KX_string_trim_start_whitespaces, "ab "},
        {"trim end", " ab\v\f \n", KX_string_trim_end_whitespaces, " ab"},
        {"trim blank start", " \t ", KX_string_trim_start_whitespaces, ""},
        {"trim blank end", " \t ", KX_string_trim_end_whitespaces, ""},
        {"trim nothing", "ab", KX_string_trim_end_whitespaces, "ab"},
    });
}

// An empty pattern is refused rather than removed, and the text stays as it was.
TEST(KxStringEdit, RemovingAnEmptyTextFails) {
    KX_string s = KX_string_from_cstr("abc");
    EXPECT_FALSE(KX_string_remove_cstr(&s, "", true));
    EXPECT_FALSE(KX_string_remove(&s, KX_EMPTY_STRING, false));
    EXPECT_EQ(s, "abc");
}

// replacen takes a position, a count and the new text. The count is clipped at the end, and a
// count of 0 or a position past the end changes nothing. Replacing 'b' of "abc" with its own text
// reads the original, giving "aabcc". A character count of 0 just deletes the range.
TEST(KxStringEdit, ReplacingRanges) {
    run_edit_cases({
        {"replacen", "abcdef", [](KX_string* s) { return KX_string_replacen_cstr(s, 1, 2, "XYZ"); }, "aXYZdef"},
        {"replacen clipped", "abcdef", [](KX_string* s) { return KX_string_replacen_cstr(s, 4, 99, "X"); }, "abcdX"},
        {"replacen count 0", "abc", [](KX_string* s) { return KX_string_replacen_cstr(s, 1, 0, "X"); }, "abc"},
        {"replacen beyond", "abc", [](KX_string* s) { return KX_string_replacen_cstr(s, 7, 1, "X"); }, "abc"},
        {"replacen empty target", "", [](KX_string* s) { return KX_string_replacen_cstr(s, 0, 1, "X"); }, ""},
        {"replacen by nothing", "abc", [](KX_string* s) { return KX_string_replacen_cstr(s, 0, 3, ""); }, ""},
        {"replacen value", "abc", [](KX_string* s) { return KX_string_replacen(s, 2, 1, KX_string_from_cstr("--")); }, "ab--"},
        {"replacen itself", "abc", [](KX_string* s) { return KX_string_replacen(s, 1, 1, *s); }, "aabcc"},
        {"replacen charn", "abc", [](KX_string* s) { return KX_string_replacen_charn(s, 1, 1, '*', 3); }, "a***c"},
        {"replacen charn 0", "abc", [](KX_string* s) { return KX_string_replacen_charn(s, 1, 1, '*', 0); }, "ac"},
        {"set char", "abc", [](KX_string* s) { return KX_string_set_char(s, 2, 'X'); }, "abX"},
    });
    // Index 3 equals the length of "abc", so set_char refuses it and leaves the text unchanged.
    KX_string s = KX_string_from_cstr("abc");
    EXPECT_FALSE(KX_string_set_char(&s, 3, 'X'));
    EXPECT_EQ(s, "abc");
}

// count is the number of replacements expected from both the C-string and the KX_string forms.
struct ReplaceCase {
    const char* before;
    const char* find;
    const char* repl;
    bool all;
    int count;
    const char* after;
};

// Replacing "a" by "aa" with all set gives 3, not an endless loop, because the search skips over
// each inserted text. Without all, only the first match is replaced. An empty search text gives 0.
TEST(KxStringEdit, ReplacingOccurrences) {
    const ReplaceCase cases[] = {
        {"aaa", "a", "aa", true, 3, "aaaaaa"},  // the search resumes after each inserted text
        {"aaa", "a", "aa", false, 1, "aaaa"},
        {"a.b.c", ".", "::", true, 2, "a::b::c"},
        {"abab", "ab", "x", true, 2, "xx"},
        {"abc", "abc", "z", true, 1, "z"},
        {"abc", "x", "y", true, 0, "abc"},
        {"abc", "b", "", true, 0, "abc"},         // empty replacement: nothing happens
        {"abc", "", "y", true, 0, "abc"},
        {"", "a", "b", true, 0, ""},
    };
    for (const ReplaceCase& c : cases) {
        KX_string s = KX_string_from_cstr(c.before);
        KX_string t = KX_string_from_cstr(c.before);
        EXPECT_EQ(KX_string_replace_cstr(&s, c.find, c.repl, c.all), c.count) << c.before;
        EXPECT_EQ(s, c.after) << c.before << " " << c.find;
        EXPECT_EQ(KX_string_replace(&t, KX_string_from_cstr(c.find), KX_string_from_cstr(c.repl),
                                    c.all),
                  c.count)
            << c.before;
        EXPECT_EQ(t, c.after) << c.before << " " << c.find;
    }
}

// Replacing "b" in "ab" with the value's own text uses "ab" as it was before the change, so one
// replacement yields "aab".
TEST(KxStringEdit, ReplacingWithItsOwnValue) {
    KX_string s = KX_string_from_cstr("ab");
    EXPECT_EQ(KX_string_replace(&s, KX_string_from_cstr("b"), s, true), 1);
    EXPECT_EQ(s, "aab");
}

// A '\0' replacement is refused and returns 0 with the text untouched. Without all, only the first
// '/' changes.
TEST(KxStringEdit, ReplacingBytes) {
    struct Case { const char* before; char find; char repl; bool all; int count; const char* after; };
    const Case cases[] = {
        {"a/b/c", '/', '\\', true, 2, "a\\b\\c"},
        {"a/b/c", '/', '\\', false, 1, "a\\b/c"},
        {"abc", 'x', 'y', true, 0, "abc"},
        {"abc", 'a', '\0', true, 0, "abc"},
    };
    for (const Case& c : cases) {
        KX_string s = KX_string_from_cstr(c.before);
        EXPECT_EQ(KX_string_replace_char(&s, c.find, c.repl, c.all), c.count) << c.before;
        EXPECT_EQ(s, c.after) << c.before;
    }
}

// Bytes below 0x20 are replaced and counted, while 0x7f is left alone. A replacement that is
// itself a control byte, such as a tab or '\0', returns -1 and changes nothing.
TEST(KxStringEdit, ReplacingControlBytes) {
    struct Case { const char* before; char ch; int count; const char* after; };
    const Case cases[] = {
        {"a\tb\nc", ' ', 2, "a b c"},
        {"a\tb\nc", '\t', -1, "a\tb\nc"},   // a control byte cannot replace control bytes
        {"a\tb", '\0', -1, "a\tb"},
        {"a\x1f\x7f" "b", '?', 1, "a?\x7f" "b"},
        {"plain", '?', 0, "plain"},
    };
    for (const Case& c : cases) {
        KX_string s = KX_string_from_cstr(c.before);
        EXPECT_EQ(KX_string_replace_control_chars(&s, c.ch), c.count) << c.before;
        EXPECT_EQ(s, c.after) << c.before;
    }
}

// The text " ab\tc " gives each edit something to act on: edge spaces for trims, a 'b' for remove
// and replace, and a tab for control bytes. Every edit is applied to a copy sharing s's block.
TEST(KxStringEdit, ChangeNeverShowsThroughSharedCopy) {
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"append", [](KX_string* s) { return KX_string_append_cstr(s, "!"); }},
        {"insert", [](KX_string* s) { return KX_string_insert_cstr(s, 1, "!"); }},
        {"insert charn", [](KX_string* s) { return KX_string_insert_charn(s, 1, '!', 2); }},
        {"erase", [](KX_string* s) { return KX_string_erase(s, 0, 1); }},
        {"truncate", [](KX_string* s) { return KX_string_truncate(s, 1); }},
        {"remove", [](KX_string* s) { return KX_string_remove_cstr(s, "b", true); }},
        {"trim start", KX_string_trim_start_whitespaces},
        {"trim end", KX_string_trim_end_whitespaces},
        {"replacen", [](KX_string* s) { return KX_string_replacen_cstr(s, 0, 1, "!"); }},
        {"replace", [](KX_string* s) { return KX_string_replace_cstr(s, "b", "!", true) == 1; }},
        {"replace char", [](KX_string* s) { return KX_string_replace_char(s, 'b', '!', true) == 1; }},
        {"control", [](KX_string* s) { return KX_string_replace_control_chars(s, '!') == 1; }},
        {"set char", [](KX_string* s) { return KX_string_set_char(s, 1, '!'); }},
        {"upper", KX_string_make_upper},
        {"clear", KX_string_clear},
    };
    // The block check confirms that s and t share before the edit, so an unchanged s proves the
    // edit detached t first.
    for (const auto& [name, edit] : edits) {
        const KX_string s = KX_string_from_cstr(" ab\tc ");
        KX_string t = KX_string_make_copy(s);
        ASSERT_EQ(s.block(), t.block());
        EXPECT_TRUE(edit(&t)) << name;
        EXPECT_EQ(s, " ab\tc ") << name;
        EXPECT_NE(t, " ab\tc ") << name;
    }
}

// The results are computed in order when the list is built. Edits that return bool give false,
// counting replacements give -1, s keeps "abc", and null_value stays null.
TEST(KxStringEdit, NullArgumentsFail) {
    KX_string null_value(nullptr);
    KX_string s = KX_string_from_cstr("abc");
    const std::vector<std::pair<const char*, bool>> results = {
        {"insert into null", KX_string_insert_cstr(&null_value, 0, "x")},
        {"insert at null address", KX_string_insert_cstr(nullptr, 0, "x")},
        {"insert null cstr", KX_string_insert_cstr(&s, 0, nullptr)},
        {"insert null value", KX_string_insert(&s, 0, null_value)},
        {"insert charn null", KX_string_insert_charn(&null_value, 0, 'x', 1)},
        {"erase null", KX_string_erase(&null_value, 0, 1)},
        {"truncate null", KX_string_truncate(nullptr, 0)},
        {"remove null cstr", KX_string_remove_cstr(&s, nullptr, true)},
        {"remove from null", KX_string_remove_cstr(&null_value, "a", true)},
        {"trim null", KX_string_trim_start_whitespaces(&null_value)},
        {"replacen null cstr", KX_string_replacen_cstr(&s, 0, 1, nullptr)},
        {"replacen null value", KX_string_replacen(&s, 0, 1, null_value)},
        {"replacen charn null", KX_string_replacen_charn(nullptr, 0, 1, 'x', 1)},
        {"set char null", KX_string_set_char(&null_value, 0, 'x')},
    };
    for (const auto& [name, result] : results) EXPECT_FALSE(result) << name;
    EXPECT_EQ(KX_string_replace_cstr(&s, nullptr, "x", true), -1);
    EXPECT_EQ(KX_string_replace_cstr(&s, "a", nullptr, true), -1);
    EXPECT_EQ(KX_string_replace(&s, null_value, s, true), -1);
    EXPECT_EQ(KX_string_replace_cstr(&null_value, "a", "b", true), -1);
    EXPECT_EQ(KX_string_replace_char(nullptr, 'a', 'b', true), -1);
    EXPECT_EQ(KX_string_replace_control_chars(&null_value, ' '), -1);
    EXPECT_EQ(s, "abc");
    EXPECT_TRUE(null_value.is_null());
}

}  // namespace

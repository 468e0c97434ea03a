// Zero-terminated string helpers and the memory pool.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/kx_cstring.h"

namespace {

// dst is filled with '#' and terminated at index 7, so an untouched buffer reads "#######".
TEST(KxCstring, BoundedCopy) {
    struct Case { size_t size; const char* src; int status; const char* result; };
    const Case cases[] = {
        {5, "abcd", 0, "abcd"},
        {4, "abcd", EINVAL, ""},   // the terminator does not fit: dst is left empty
        {8, "", 0, ""},
        {1, "", 0, ""},
        {0, "a", EINVAL, "#######"},
    };
    for (const Case& c : cases) {
        char dst[8];
        std::memset(dst, '#', sizeof dst);
        dst[7] = '\0';
        EXPECT_EQ(KX_strcpy_s(dst, c.size, c.src), c.status) << c.src << "/" << c.size;
        EXPECT_STREQ(dst, c.result) << c.src << "/" << c.size;
        // Bytes beyond size are never touched.
        if (c.size > 0 && c.size < 7) {
            EXPECT_EQ(dst[c.size], '#');
        }
    }
    // A null argument fails without touching the buffer.
    char dst[4] = "xy";
    EXPECT_EQ(KX_strcpy_s(nullptr, 4, "a"), EINVAL);
    EXPECT_EQ(KX_strcpy_s(dst, 4, nullptr), EINVAL);
    EXPECT_STREQ(dst, "xy");
}

TEST(KxCstring, BoundedAppend) {
    struct Case { const char* before; size_t size; const char* src; int status; const char* result; };
    const Case cases[] = {
        {"ab", 5, "cd", 0, "abcd"},
        {"ab", 4, "cd", EINVAL, "ab"},  // joined text and terminator need 5 bytes
        {"", 1, "", 0, ""},
        {"abc", 4, "", 0, "abc"},
    };
    for (const Case& c : cases) {
        char dst[8] = {};
        std::strcpy(dst, c.before);
        EXPECT_EQ(KX_strcat_s(dst, c.size, c.src), c.status) << c.before << "+" << c.src;
        EXPECT_STREQ(dst, c.result) << c.before << "+" << c.src;
    }
    // No terminator within size means there is no end to append at, so the call fails and the
    // bytes stay as they were.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(KX_strcat_s(unterminated, sizeof unterminated, "x"), EINVAL);
    EXPECT_EQ(std::string(unterminated, 4), "abcd");
    char dst[4] = "a";
    EXPECT_EQ(KX_strcat_s(dst, 4, nullptr), EINVAL);
    EXPECT_EQ(KX_strcat_s(nullptr, 4, "a"), EINVAL);
    // Size 0 cannot hold even the existing terminator.
    EXPECT_EQ(KX_strcat_s(dst, 0, "a"), EINVAL);
}

TEST(KxCstring, PosixCharacterClasses) {
    // The range covers negative signed-char values as well as every byte. Only ASCII ' ' and 9 to
    // 13 count as space, whatever the locale.
    for (int ch = -128; ch < 256; ++ch) {
        const bool space = ch == ' ' || (ch >= 9 && ch <= 13);
        EXPECT_EQ(KX_isspace_posix(ch), space) << ch;
        // For example, 'A' (65) maps to 97 ('a'); every other value maps to itself.
        const int lower = ch >= 'A' && ch <= 'Z' ? ch + 32 : ch;
        EXPECT_EQ(KX_tolower_posix(ch), lower) << ch;
    }
}

TEST(KxCstring, CaseMappedCopiesFromAPool) {
    // The smart pointer takes over the pool, so it is destroyed even when an assertion ends the
    // test early.
    KX_pool_ptr pool;
    {
        KX_pool* raw = nullptr;
        ASSERT_EQ(KX_pool_create(&raw), 0);
        pool.reset(raw);
    }
    char* lower = nullptr;
    // n limits the copy to 5 characters: "AbC-9xyz" becomes "abc-9".
    ASSERT_EQ(KX_cstring_tolower(&lower, "AbC-9xyz", 5, pool.get()), 0);
    EXPECT_STREQ(lower, "abc-9");
    char* upper = nullptr;
    ASSERT_EQ(KX_cstring_toupper(&upper, "AbC-9", 5, pool.get()), 0);
    EXPECT_STREQ(upper, "ABC-9");

    struct Case { const char* name; char** out; const char* src; size_t n; KX_pool* pool; int status; };
    char* unused = nullptr;
    // taken already holds a result, so this case shows that a non-null *out is refused.
    char* taken = lower;
    const Case cases[] = {
        {"null out", nullptr, "a", 1, pool.get(), EINVAL},
        {"null src", &unused, nullptr, 1, pool.get(), EINVAL},
        {"zero n", &unused, "a", 0, pool.get(), EINVAL},
        {"null pool", &unused, "a", 1, nullptr, EINVAL},
        {"out in use", &taken, "a", 1, pool.get(), 70022},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KX_cstring_tolower(c.out, c.src, c.n, c.pool), c.status) << c.name;
        EXPECT_EQ(KX_cstring_toupper(c.out, c.src, c.n, c.pool), c.status) << c.name;
    }
    // Failed calls leave the output variables as they were.
    EXPECT_EQ(unused, nullptr);
    EXPECT_EQ(taken, lower);
    EXPECT_EQ(KX_pool_create(nullptr), EINVAL);
    // Destroying a null pool must be a no-op.
    KX_pool_destroy(nullptr);
}

}  // namespace

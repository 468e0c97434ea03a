// Parsing KX_string text as integers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "base/kx_string.h"

namespace {

// One row checks all four parsers on the same text. int_value is expected from both
// KX_string_to_int and KX_string_to_number, while KX_string_to_ulong is checked only against
// int64_ok.
struct NumberCase {
    const char* text;
    bool int_ok;
    int32_t int_value;
    bool number_ok;     // KX_string_to_number: the low 32 bits, any 64-bit value
    bool int64_ok;
    int64_t int64_value;
};

// Base 0 takes the radix from the prefix: "0x" or "0X" is hex and a leading 0 is octal, so "08"
// fails. Leading blanks, a sign and trailing whitespace are accepted. Any other trailing byte
// fails, yet the value parsed so far is still written.
TEST(KxStringNumber, ParsesInBaseZero) {
    const NumberCase cases[] = {
        {"0x1F", true, 31, true, true, 31},
        {"0X1f", true, 31, true, true, 31},
        {"010", true, 8, true, true, 8},
        {"0", true, 0, true, true, 0},
        {"12", true, 12, true, true, 12},
        {"12 ", true, 12, true, true, 12},
        {" \t-12\n", true, -12, true, true, -12},
        {"+7", true, 7, true, true, 7},
        {"12x", false, 12, false, false, 12},
        {"12 x", false, 12, false, false, 12},
        {"2147483647", true, 2147483647, true, true, 2147483647},
        {"2147483648", false, INT32_MIN, true, true, 2147483648LL},
        {"-2147483648", true, INT32_MIN, true, true, -2147483648LL},
        {"-2147483649", false, INT32_MAX, true, true, -2147483649LL},
        {"4294967297", false, 1, true, true, 4294967297LL},
        {"9223372036854775807", false, -1, true, true, INT64_MAX},
        {"9223372036854775808", false, -1, false, false, INT64_MAX},  // beyond 64 bits
        {"08", false, 0, false, false, 0},                             // 8 is no octal digit
        {"   ", false, 0, false, false, 0},                            // no digits at all
        {"-", false, 0, false, false, 0},
        {"x", false, 0, false, false, 0},
    };
    for (const NumberCase& c : cases) {
        const KX_string value = KX_string_from_cstr(c.text);
        // The 99 sentinels show that outputs are written in failing rows too. "2147483648" fails
        // as int32 but writes its low 32 bits, 0x80000000, which is INT32_MIN. "4294967297" is
        // 2^32 + 1 and writes 1. INT64_MAX has all-ones low bits and writes -1.
        int32_t int_value = 99;
        int32_t number_value = 99;
        int64_t int64_value = 99;
        int64_t ulong_value = 99;
        EXPECT_EQ(KX_string_to_int(value, &int_value), c.int_ok) << c.text;
        EXPECT_EQ(int_value, c.int_value) << c.text;
        EXPECT_EQ(KX_string_to_number(value, &number_value), c.number_ok) << c.text;
        EXPECT_EQ(number_value, c.int_value) << c.text;
        // Past the 64-bit range to_int64 fails and writes INT64_MAX.
        EXPECT_EQ(KX_string_to_int64(value, &int64_value), c.int64_ok) << c.text;
        EXPECT_EQ(int64_value, c.int64_value) << c.text;
        EXPECT_EQ(KX_string_to_ulong(value, &ulong_value), c.int64_ok) << c.text;
    }
}

// The NUL ends the parse after "12" while one byte of the stored length remains, which fails like
// a trailing non-digit.
TEST(KxStringNumber, EmbeddedNulIsRejected) {
    KX_string value;
    ASSERT_TRUE(KX_string_append_char_buf(&value, "12\0" "3", 4));
    int32_t out = 0;
    EXPECT_FALSE(KX_string_to_int(value, &out));
}

// A default or a null string fails in every parser and leaves each output at 5. A null output
// pointer fails even for valid text.
TEST(KxStringNumber, EmptyAndNullLeaveTheOutputAlone) {
    for (const KX_string& value : {KX_string(), KX_string(nullptr)}) {
        int32_t out32 = 5;
        int64_t out64 = 5;
        int64_t end = 5;
        EXPECT_FALSE(KX_string_to_int(value, &out32));
        EXPECT_FALSE(KX_string_to_number(value, &out32));
        EXPECT_FALSE(KX_string_to_int64(value, &out64));
        EXPECT_FALSE(KX_string_to_ulong(value, &out64));
        EXPECT_EQ(KX_string_to_int64_base(value, &out64, &end, 10), EINVAL);
        EXPECT_EQ(out32, 5);
        EXPECT_EQ(out64, 5);
        EXPECT_EQ(end, 5);
    }
    const KX_string value = KX_string_from_cstr("1");
    EXPECT_FALSE(KX_string_to_int(value, nullptr));
    EXPECT_EQ(KX_string_to_int64_base(value, nullptr, nullptr, 10), EINVAL);
}

// The base form returns 0, EINVAL or ERANGE and sets end to the index just past the last digit
// read. "12 " ends at 2 yet succeeds, since only whitespace follows. "12ab" also ends at 2 but
// gives EINVAL with 12 written. "ab" has no digits and gives 0 with end -1. Overflow gives ERANGE,
// INT64_MAX and end 20.
TEST(KxStringNumber, WithBaseAndEndIndex) {
    struct Case { const char* text; int base; int status; int64_t value; int64_t end; };
    const Case cases[] = {
        {"ff", 16, 0, 255, 2},
        {"0x10", 0, 0, 16, 4},
        {"777", 8, 0, 511, 3},
        {"12 ", 10, 0, 12, 2},
        {"12ab", 10, EINVAL, 12, 2},
        {"ab", 10, EINVAL, 0, -1},
        {"99999999999999999999", 10, ERANGE, INT64_MAX, 20},
        {"12", 1, EINVAL, 77, 77},   // no such base: nothing is parsed
        {"12", 37, EINVAL, 77, 77},
    };
    for (const Case& c : cases) {
        int64_t value = 77;
        int64_t end = 77;
        EXPECT_EQ(KX_string_to_int64_base(KX_string_from_cstr(c.text), &value, &end, c.base),
                  c.status)
            << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
    int64_t value = 0;
    // The end pointer may be null.
    EXPECT_EQ(KX_string_to_int64_base(KX_string_from_cstr("5"), &value, nullptr, 10), 0);
    EXPECT_EQ(value, 5);
}

}  // namespace

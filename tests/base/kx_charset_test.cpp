#include "base/kx_charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test runs in a UTF-8 locale, so the text code set is UTF-8.
class CharsetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    static void TearDownTestSuite() { std::setlocale(LC_ALL, "C"); }
};

// Takes over a buffer of the conversion allocator.
std::string take(char* converted) {
    std::string text = converted != nullptr ? converted : "<null>";
    KX_conv_free(converted);
    return text;
}

struct AllocatingCase {
    const char* name;
    int (*convert)(char**, const char*, const char*);
    const char* source;
    const char* charset;
    int status;
    std::string output;
};

TEST_F(CharsetTest, AllocatingConversions) {
    const std::vector<AllocatingCase> cases = {
        {"latin-1 to text", KX_conv_mbs_to_kxcs, "caf\xE9", "ISO-8859-1", 0, "caf\xC3\xA9"},
        {"text to latin-1", KX_conv_kxcs_to_mbs, "caf\xC3\xA9", "ISO-8859-1", 0, "caf\xE9"},
        {"empty", KX_conv_mbs_to_kxcs, "", "ISO-8859-1", 0, ""},
        // The text code set's own name, byte for byte, is a plain copy: nothing is checked.
        {"own set copies", KX_conv_kxcs_to_mbs, "\xC3(", "UTF-8", 0, "\xC3("},
        // Another spelling of the same set really converts, and finds the invalid sequence.
        {"invalid utf-8", KX_conv_mbs_to_kxcs, "\xC3(", "utf-8", KX_ECONVERSION_FAILED, "<null>"},
        {"cut sequence", KX_conv_mbs_to_kxcs, "ab\xE2\x82", "utf-8", KX_ECONVERSION_FAILED,
         "<null>"},
        {"unrepresentable", KX_conv_kxcs_to_mbs, "caf\xC3\xA9", "US-ASCII", KX_ECONVERSION_FAILED,
         "<null>"},
        {"unknown set", KX_conv_mbs_to_kxcs, "abc", "NO-SUCH-SET", KX_ECONVERSION_FAILED,
         "<null>"},
        {"null source", KX_conv_mbs_to_kxcs, nullptr, "ISO-8859-1", 22, "<null>"},
        {"null set", KX_conv_kxcs_to_mbs, "abc", nullptr, 22, "<null>"},
    };
    for (const AllocatingCase& c : cases) {
        char* output = reinterpret_cast<char*>(0x1);  // must be overwritten
        EXPECT_EQ(c.convert(&output, c.source, c.charset), c.status) << c.name;
        EXPECT_EQ(take(output), c.output) << c.name;
    }
    EXPECT_EQ(KX_conv_mbs_to_kxcs(nullptr, "abc", "ISO-8859-1"), 22);
}

TEST_F(CharsetTest, MeasuresOutputLargerThanTheScratchArea) {
    const std::string latin1(5000, '\xE9');
    EXPECT_EQ(KX_mbs_to_kxcs(nullptr, latin1.c_str(), 0, "ISO-8859-1"), 10000);
    char* output = nullptr;
    ASSERT_EQ(KX_conv_mbs_to_kxcs(&output, latin1.c_str(), "ISO-8859-1"), 0);
    const std::string text = take(output);
    ASSERT_EQ(text.size(), 10000u);
    EXPECT_EQ(text.substr(0, 4), "\xC3\xA9\xC3\xA9");
}

TEST_F(CharsetTest, CountingConversionNeedsRoomForTheWholeText) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(KX_mbs_to_kxcs(buffer, "caf\xE9", sizeof buffer, "ISO-8859-1"), 5);
    EXPECT_STREQ(buffer, "caf\xC3\xA9");
    EXPECT_EQ(KX_mbs_to_kxcs(buffer, "caf\xE9", 4, "ISO-8859-1"), -1);
    EXPECT_EQ(KX_mbs_to_kxcs(buffer, "abc", sizeof buffer, "NO-SUCH-SET"), -1);
    EXPECT_EQ(KX_mbs_to_kxcs(buffer, nullptr, sizeof buffer, "ISO-8859-1"), -1);
}

struct CopyCase {
    const char* source;
    std::size_t size;
    bool with_destination;
    long result;
    std::string destination;
};

TEST_F(CharsetTest, PlatformFormCopies) {
    const std::vector<CopyCase> cases = {
        {"abc", 0, false, 3, ""},
        {"abc", 6, true, 3, std::string("abc\0\0\0", 6)},  // zero-filled as strncpy does
        {"abcdef", 3, true, 3, "abc"},
        {nullptr, 6, true, -1, ""},
    };
    for (const CopyCase& c : cases) {
        for (auto copy : {KX_tcs_to_kxcs, KX_kxcs_to_tcs}) {
            char buffer[8] = {};
            std::memset(buffer, 'x', sizeof buffer);
            EXPECT_EQ(copy(c.with_destination ? buffer : nullptr, c.source, c.size), c.result);
            if (c.with_destination && c.result >= 0) {
                EXPECT_EQ(std::string(buffer, c.size), c.destination);
            }
        }
    }
    char* copy = nullptr;
    ASSERT_EQ(KX_conv_kxcs_to_tcs(&copy, "text"), 0);
    EXPECT_EQ(take(copy), "text");
}

TEST_F(CharsetTest, WideCharacters) {
    EXPECT_EQ(KX_wcs_to_kxcs(nullptr, L"caf\u00e9", 0), 5);
    char bytes[8] = {};
    EXPECT_EQ(KX_wcs_to_kxcs(bytes, L"caf\u00e9", sizeof bytes), 5);
    EXPECT_STREQ(bytes, "caf\xC3\xA9");

    EXPECT_EQ(KX_kxcs_to_wcs(nullptr, "caf\xC3\xA9", 0), 4);
    wchar_t wide[8] = {};
    EXPECT_EQ(KX_kxcs_to_wcs(wide, "caf\xC3\xA9", 8), 4);
    EXPECT_EQ(std::wstring(wide), L"caf\u00e9");

    EXPECT_EQ(KX_kxcs_to_wcs(wide, "\xC3(", 8), -1);
    EXPECT_EQ(KX_wcs_to_kxcs(bytes, nullptr, sizeof bytes), -1);
}

TEST_F(CharsetTest, ConversionsIntoAndOutOfStrings) {
    KX_string text = KX_string::from("old text");
    EXPECT_EQ(KX_conv_mbs_to_kxstring(&text, "caf\xE9", "ISO-8859-1"), 0);
    EXPECT_EQ(text, "caf\xC3\xA9");
    EXPECT_EQ(KX_conv_tcs_to_kxstring(&text, "plain"), 0);
    EXPECT_EQ(text, "plain");
    // A failure leaves the variable empty, never with the old or a partial text.
    EXPECT_EQ(KX_conv_mbs_to_kxstring(&text, "\xC3(", "utf-8"), KX_ECONVERSION_FAILED);
    EXPECT_TRUE(text.empty());
    // The source may be the variable's own text, which is released before the conversion.
    text = KX_string::from("caf\xE9 au lait");
    EXPECT_EQ(KX_conv_mbs_to_kxstring(&text, text.c_str(), "ISO-8859-1"), 0);
    EXPECT_EQ(text, "caf\xC3\xA9 au lait");
    EXPECT_EQ(KX_conv_tcs_to_kxstring(&text, text.c_str() + 6), 0);
    EXPECT_EQ(text, "au lait");

    char* output = nullptr;
    ASSERT_EQ(KX_conv_kxstring_to_mbs(&output, KX_string::from("caf\xC3\xA9"), "ISO-8859-1"), 0);
    EXPECT_EQ(take(output), "caf\xE9");
    ASSERT_EQ(KX_conv_kxstring_to_tcs(&output, KX_string::from("copy")), 0);
    EXPECT_EQ(take(output), "copy");
    EXPECT_EQ(KX_conv_kxstring_to_tcs(&output, KX_string(nullptr)), 22);
    EXPECT_EQ(output, nullptr);
}

TEST(Utf8Length, CountsCharactersByLeadByte) {
    const std::vector<std::pair<const char*, std::size_t>> cases = {
        {nullptr, 0},
        {"", 0},
        {"a\xC3\xA9" "b", 3},
        {"\xE2\x82\xAC", 1},           // three-byte character
        {"\xF0\x9F\x98\x80!", 2},      // four-byte character and one more
        {"ab\xE2\x82", 3},             // cut short at the end: counted, not read past
        {"\xF0", 1},
        {"\x80\x80\x80\x80" "a", 2},   // a stray continuation byte counts as four bytes
    };
    for (const auto& [text, count] : cases) {
        std::string copy = text != nullptr ? text : "";
        // A heap copy of exactly the text's size lets the address checker see any overrun.
        std::vector<char> exact(copy.begin(), copy.end());
        exact.push_back('\0');
        EXPECT_EQ(utf8_strlen(text != nullptr ? exact.data() : nullptr), count) << copy;
    }
}

}  // namespace

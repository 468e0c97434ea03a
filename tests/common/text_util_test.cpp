#include "common/text_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/update_codes.h"
#include "support/temp_dir.h"

namespace {

KX_string S(const char* text) { return KX_string::from(text); }

std::vector<std::string> all_tokens(const char* text, const char* set) {
    std::vector<std::string> tokens;
    KX_string rest;
    for (KX_string token = Tokenizer(S(text), set, &rest); !token.empty();
         token = Tokenizer(KX_string(), set, &rest)) {
        tokens.push_back(token.str());
    }
    return tokens;
}

TEST(TextUtil, TokenizerSkipsRunsOfSeparators) {
    const struct {
        const char* text;
        const char* set;
        std::vector<std::string> tokens;
    } cases[] = {
        {", a,,b ", ", ", {"a", "b"}},
        {"one", ", ", {"one"}},
        {",,, ", ", ", {}},
        {"", ", ", {}},
        {"a\tb c", " \t", {"a", "b", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(all_tokens(c.text, c.set), c.tokens) << c.text;

    KX_string rest;
    EXPECT_EQ(Tokenizer(S("a;b"), ";", &rest).str(), "a");
    EXPECT_EQ(rest.str(), ";b");  // the separator that ended the token stays in front
}

TEST(TextUtil, SplittingHelpers) {
    KX_string first;
    KX_string second;
    UpdcomUtilsStringSplitAtCstr(S(" x  y z"), &first, &second, " ");
    EXPECT_EQ(first.str(), "x");
    EXPECT_EQ(second.str(), "y");

    UpdcomUtilsExtractData(S("name;key=value=2;dropped"), &first, &second);
    EXPECT_EQ(first.str(), "name");
    EXPECT_EQ(second.str(), "value=2");
    UpdcomUtilsExtractData(S("only"), &first, &second);
    EXPECT_EQ(first.str(), "only");
    EXPECT_EQ(second.str(), "");

    const struct {
        const char* text;
        int left_result;
        const char* left;
        int right_result;
        const char* right;
    } cases[] = {
        {"A=1", UPDATE_OK, "A", UPDATE_OK, "1"},
        {"A=1=2", UPDATE_OK, "A", UPDATE_OK, "1=2"},
        {"=1", UPDATE_ERR_INVALID_ARGUMENT, "keep", UPDATE_OK, "1"},
        {"A=", UPDATE_OK, "A", UPDATE_ERR_INVALID_ARGUMENT, "keep"},
        {"A", UPDATE_ERR_INVALID_ARGUMENT, "keep", UPDATE_ERR_INVALID_ARGUMENT, "keep"},
    };
    for (const auto& c : cases) {
        KX_string left = S("keep");
        KX_string right = S("keep");
        EXPECT_EQ(UpdcomStringGetLeft(&left, S(c.text), "="), c.left_result) << c.text;
        EXPECT_EQ(UpdcomStringGetRight(&right, S(c.text), "="), c.right_result) << c.text;
        EXPECT_EQ(left.str(), c.left) << c.text;
        EXPECT_EQ(right.str(), c.right) << c.text;
    }
}

TEST(TextUtil, RemovingFromTheEnds) {
    KX_string text = S("a.b.c");
    UpdcomStringRemoveLast(&text, '.');
    EXPECT_EQ(text.str(), "a.b");
    UpdcomStringRemoveLast(&text, '/');
    EXPECT_EQ(text.str(), "a.b");

    const struct {
        const char* text;
        int mode;
        const char* expected;
    } cases[] = {
        {"\"x\"", 0, "x\""}, {"\"x\"", 1, "\"x"}, {"\"x\"", 2, "x"},
        {"\"\"", 2, "\"\""}, {"x", 2, "x"},       {"", 2, ""},
    };
    for (const auto& c : cases) {
        KX_string value = S(c.text);
        EXPECT_EQ(UpdcomPathUtilsRemoveCharsFromEnds(&value, "\"", c.mode), UPDATE_OK);
        EXPECT_EQ(value.str(), c.expected) << c.text << " mode " << c.mode;
    }
}

TEST(TextUtil, TrimBlanksKeepsInnerBlanksAndOtherWhitespace) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {" \t a b \t", "a b"}, {"a", "a"}, {" \t ", ""}, {"", ""}, {"\na\n", "\na\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdcomUtilsTrimBlanks(c.text), c.expected) << c.text;
}

TEST(TextUtil, ExtractArgs) {
    const struct {
        std::string line;
        int result;
        std::vector<std::string> args;
    } cases[] = {
        {"prog \"/opt/my dir/file\" -x", 0, {"prog", "/opt/my dir/file", "-x"}},
        {"  a\tb", 0, {"a", "b"}},
        {"a ", -1, {"a"}},
        {"a \"unclosed", -1, {"a"}},
        {"", 0, {}},
        {"\"\"", 0, {""}},
        {"a\"b c\"d", 0, {"a\"b c", "d"}},
        {"a a a a a a a a a a a a a a a a a a a a a a a a a a a a a b", 0,
         [] {
             std::vector<std::string> v(29, "a");
             v.push_back("b");
             return v;
         }()},
        {"a a a a a a a a a a a a a a a a a a a a a a a a a a a a a a b", -1,
         std::vector<std::string>(30, "a")},
    };
    for (const auto& c : cases) {
        int count = -1;
        char** argv = nullptr;
        EXPECT_EQ(UpdcomUtilsExtractArgs(S(c.line.c_str()), &count, &argv), c.result) << c.line;
        ASSERT_NE(argv, nullptr);
        std::vector<std::string> got;
        for (int i = 0; i < count; ++i) got.emplace_back(argv[i]);
        EXPECT_EQ(got, c.args) << c.line;
        if (c.result == 0) {
            EXPECT_EQ(argv[count], nullptr);
        }
        EXPECT_EQ(UpdcomUtilsReleaseArgs(count, &argv), 0);
        EXPECT_EQ(argv, nullptr);
    }
    int count = 0;
    EXPECT_EQ(UpdcomUtilsExtractArgs(S("a"), &count, nullptr), 12);
    EXPECT_EQ(UpdcomUtilsReleaseArgs(0, nullptr), 22);
}

TEST(TextUtil, StringArrayKeepsFirstAppearance) {
    KX_strarray* array = nullptr;
    ASSERT_EQ(UpdcomUtilsInitStrArray(&array), UPDATE_OK);
    UpdcomUtilsAddElementsToStrArray(&array, S("vdf, Engine,vdf"), ", ", true);
    UpdcomUtilsAddElementsToStrArray(&array, S("ENGINE gui"), ", ", false);
    ASSERT_EQ(KX_dynarray_count_get(array), 3);
    EXPECT_STREQ(KX_strarray_item_get_cstr(array, 0), "VDF");
    EXPECT_STREQ(KX_strarray_item_get_cstr(array, 1), "ENGINE");
    EXPECT_STREQ(KX_strarray_item_get_cstr(array, 2), "gui");
    EXPECT_EQ(UpdcomUtilsUninitStrArray(&array), UPDATE_OK);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(UpdcomUtilsUninitStrArray(&array), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdcomUtilsInitStrArray(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
}

TEST(TextUtil, TcharTexts) {
    char* text = nullptr;
    EXPECT_EQ(UpdcomUtilsConvKXstringToTchar(&text, S("abc")), UPDATE_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(UpdcomUtilsConvKXstringToTchar(&text, KX_string()), UPDATE_OK);
    EXPECT_EQ(text, nullptr);  // an empty text leaves the reference null
    EXPECT_EQ(UpdcomUtilsTcharCopy(&text, "x"), UPDATE_OK);
    EXPECT_EQ(UpdcomUtilsTcharCopy(&text, "yz"), UPDATE_OK);
    EXPECT_STREQ(text, "yz");
    EXPECT_EQ(UpdcomUtilsTcharCopy(&text, nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdcomUtilsTcharCopy(nullptr, "a"), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdcomUtilsTcharFree(&text), UPDATE_OK);
    EXPECT_EQ(text, nullptr);

    char* buffer = nullptr;
    EXPECT_EQ(StringToOSEncodedBuf(S("os"), &buffer), 0);
    EXPECT_STREQ(buffer, "os");
    ReleaseOSEncodedBuf(&buffer);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(StringToOSEncodedBuf(S("os"), nullptr), 22);
}

TEST(TextUtil, MasksPasswordsInUrls) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://user:secret@host:8080/path", "http://user:****@host:8080/path"},
        {"ftp://user:p@ss@host/", "ftp://user:****@host/"},
        {"https://user@host/", "https://user@host/"},
        {"http://host:80/a@b", "http://host:80/a@b"},
        {"http://host/x?u=a:b@c", "http://host/x?u=a:b@c"},
        {"/local/path", "/local/path"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdcomUtilsMaskUrlCredentials(S(c.url)).str(), c.shown);
}

TEST(TextUtil, ErrorTextOfTheSystem) {
    char* text = nullptr;
    ASSERT_EQ(UpdcomGenericsAprStrErrorConvert(&text, 2), 0);
    EXPECT_STREQ(text, "No such file or directory");
    UpdcomGenericsAprStrErrorFree(&text);
    EXPECT_EQ(text, nullptr);
}

class FileHeaderTest : public skarpel::testing::TempDirTest {};

TEST_F(FileHeaderTest, ReadsUpToFourBytes) {
    const std::string contents[] = {std::string("MZ\x90\x00rest", 8), "ab", ""};
    for (const std::string& content : contents) {
        const std::string path = dir.write("f", content);
        KX_string header = S("<");
        EXPECT_TRUE(UpdcomGenericsReadFileHeader(S(path.c_str()), &header));
        EXPECT_EQ(header.view(), "<" + content.substr(0, 4));
    }
    KX_string header;
    EXPECT_FALSE(UpdcomGenericsReadFileHeader(S(dir.file("missing").c_str()), &header));
}

}  // namespace

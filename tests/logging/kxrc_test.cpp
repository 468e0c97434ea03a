// The message compiler: source errors, and files the reader loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kxrc_source.h"
#include "logging/kxmres.h"
#include "logging_fixtures.h"
#include "support/child_process.h"

namespace {

TEST(KxrcSource, RejectsMistakesWithTheirLine) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"1 1 Copy %2\n", "line 1: placeholder %2 but only 1 argument(s)"},
        {"# c\n\n2 2 only %1\n", "line 3: every argument from 1 to 2 must appear in the text"},
        {"3 0 100% sure\n", "line 1: '%' must be followed by a digit 1-9 or another '%'"},
        {"4 0 a\n4 0 b\n", "line 2: message 4 is defined twice"},
        {"x 0 text\n", "line 1: expected a message number"},
        {"5 text\n", "line 1: expected an argument count"},
        {"6 0   \n", "line 1: the message has no text"},
        {"7 10 %1\n", "line 1: more than 9 arguments"},
        {"-1 0 text\n", "line 1: expected a message number"},
    };
    for (const Case& c : cases) {
        std::vector<kxrc::Message> messages;
        std::string error;
        EXPECT_FALSE(kxrc::parse_source(c.source, &messages, &error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

TEST(KxrcSource, PlaceholdersBecomeInsertionPoints) {
    std::vector<kxrc::Message> messages;
    std::string error;
    // Placeholders are removed from the stored text and each becomes an insertion with its
    // argument and byte offset; %% turns into one %, and the trailing \r\n is dropped. The first
    // two bytes form one UTF-8 character, so the 12-byte text is 11 characters long while
    // positions 3 and 8 still count bytes.
    ASSERT_TRUE(kxrc::parse_source("12 2 \xc3\xa9 %2 and %1, 5%%\r\n", &messages, &error)) << error;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].number, 12u);
    EXPECT_EQ(messages[0].text, "\xc3\xa9  and , 5%");
    ASSERT_EQ(messages[0].insertions.size(), 2u);
    EXPECT_EQ(messages[0].insertions[0].argument, 2u);
    EXPECT_EQ(messages[0].insertions[0].position, 3u);
    EXPECT_EQ(messages[0].insertions[1].argument, 1u);
    EXPECT_EQ(messages[0].insertions[1].position, 8u);
    EXPECT_EQ(kxrc::utf8_length(messages[0].text), 11u);
}

// Runs the built compiler binary from the build tree as a separate process, with the source and
// output paths as its arguments.
class KxrcTool : public skarpel::testing::TempDirTest {
protected:
    // Runs the compiler; returns its exit status and keeps its standard error in `errors`.
    int run(const std::string& source, const std::string& output) {
        const skarpel::testing::ProcessResult result = skarpel::testing::run_process(
            {(skarpel::testing::binary_dir() / "tools/kxrc/kxrc").string(), source, output});
        errors = result.err;
        return result.exit_status;
    }
    std::string errors;
};

TEST_F(KxrcTool, CompilesAFileTheReaderLoads) {
    const std::string source = dir.write("m.txt", "# messages\n7 1 Server %1 answered.\n");
    ASSERT_EQ(run(source, dir.file("m.kxr")), 0);
    std::unique_ptr<kxmres_handle> handle;
    ASSERT_EQ(kxmres_initA_mf(dir.file("m.kxr").c_str(), &handle), 0);
    char* text = nullptr;
    // The compiled file is loaded back through the reader to show it has the layout the reader
    // expects; argument 1 is passed as a string.
    EXPECT_EQ(kxmres_getMessageA_mf(handle.get(), 7, 1, &text, 0, KXMRES_ARG_STRING, "example.org"), 0);
    EXPECT_STREQ(text, "Server example.org answered.");
    kxmres_free(text);
}

TEST_F(KxrcTool, BadSourceFailsAndLeavesNoOutput) {
    const std::string source = dir.write("bad.txt", "1 0 fine\n2 1 broken\n");
    EXPECT_EQ(run(source, dir.file("bad.kxr")), 1);
    EXPECT_EQ(errors, source + ": line 2: every argument from 1 to 1 must appear in the text\n");
    // A rejected source leaves no output file at all, not a partial one; a missing source also
    // exits with 1.
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.kxr")));
    EXPECT_EQ(run(dir.file("missing.txt"), dir.file("x.kxr")), 1);
}

}  // namespace

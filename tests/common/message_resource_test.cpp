/*
 * Tests the message resource reader against a resource built during the test by running the
 * project's kxrc compiler as a child process. The compiled path is copied into an allocated
 * string, passed by address to UpdcomKxmresInit and then freed by the test. Messages are then
 * fetched by number, with an optional null-terminated argument array, and Uninit releases the
 * handle and nulls it. The second test checks that reader failures and null arguments come back as
 * return codes.
 */
#include "common/message_resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/text_util.h"
#include "common/update_codes.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

class MessageResourceTest : public skarpel::testing::TempDirTest {
protected:
    // Compiles message source lines with the project's message compiler.
    std::string compile(const std::string& source) {
        // The compiler is looked up under the build tree, so kxrc must be built before these tests
        // run.
        const std::filesystem::path compiler = skarpel::testing::binary_dir() / "tools/kxrc/kxrc";
        EXPECT_TRUE(std::filesystem::exists(compiler)) << compiler;
        const std::string input = dir.write("messages.txt", source);
        const std::string output = dir.file("messages.kxr");
        // A compiler failure is reported, but the output path is still returned, so Init then
        // fails on the missing or bad file.
        const skarpel::testing::ProcessResult result =
            skarpel::testing::run_process({compiler.string(), input, output});
        EXPECT_TRUE(result.succeeded()) << result.describe();
        return output;
    }
};

TEST_F(MessageResourceTest, FetchesMessagesWithTextArguments) {
    char* path = nullptr;
    ASSERT_EQ(UpdcomUtilsTcharCopy(&path, compile("3 1 Variable %1 is not defined.\n"
                                                  "31 0 Cancelled.\n")
                                              .c_str()),
              UPDATE_OK);
    UpdcomKxmres* handle = nullptr;
    ASSERT_EQ(UpdcomKxmresInit(&handle, &path), 0);
    UpdcomUtilsTcharFree(&path);

    // The argument holds percent signs to show that argument text is inserted as it is and not
    // expanded again.
    const char* args[] = {"%TEMP_DIR%", nullptr};
    char* text = nullptr;
    ASSERT_EQ(UpdcomKxmresGetMessage(handle, &text, 3, args), UPDATE_OK);
    EXPECT_STREQ(text, "Variable %TEMP_DIR% is not defined.");  // arguments are never formats
    ASSERT_EQ(UpdcomKxmresGetMessage(handle, &text, 31, nullptr), UPDATE_OK);
    EXPECT_STREQ(text, "Cancelled.");
    EXPECT_EQ(UpdcomKxmresGetMessage(handle, &text, 77, nullptr), UPDATE_ERR_MESSAGE_NOT_FOUND);
    EXPECT_STREQ(text, "Cancelled.");  // a failed lookup leaves the text alone
    UpdcomUtilsTcharFree(&text);

    EXPECT_EQ(UpdcomKxmresUninit(&handle), UPDATE_OK);
    EXPECT_EQ(handle, nullptr);
    // Uninit on an already-null handle is an error, not a no-op.
    EXPECT_EQ(UpdcomKxmresUninit(&handle), UPDATE_ERR_INVALID_ARGUMENT);
}

TEST_F(MessageResourceTest, FailuresOfTheReaderAreReturned) {
    char* path = nullptr;
    UpdcomUtilsTcharCopy(&path, dir.file("missing.kxr").c_str());
    UpdcomKxmres* handle = nullptr;
    // A missing file gives some nonzero code and leaves the handle null.
    EXPECT_NE(UpdcomKxmresInit(&handle, &path), 0);
    EXPECT_EQ(handle, nullptr);
    UpdcomUtilsTcharFree(&path);
    EXPECT_EQ(UpdcomKxmresInit(&handle, nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    char* text = nullptr;
    EXPECT_EQ(UpdcomKxmresGetMessage(nullptr, &text, 3, nullptr), UPDATE_ERR_INVALID_ARGUMENT);
}

}  // namespace

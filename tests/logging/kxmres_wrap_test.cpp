/*
 * Checks the wrapper around the message-file reader: an unusable file ends the process with status
 * 255 and one diagnostic line, while a loaded handle fills the caller's string and returns a code
 * that depends on the case.
 */
#include "logging/kxmres_wrap.h"

#include <gtest/gtest.h>

#include "logging_fixtures.h"

namespace {

using skarpel::testing::TempDirTest;

using KxmresWrapDeathTest = TempDirTest;

TEST_F(KxmresWrapDeathTest, UnusableMessageFileEndsTheProcess) {
    const std::string broken = dir.write("broken.kxr", std::string("\0KXQ", 4) + std::string(40, '\0'));
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"skarpel_msg_missing.kxr", "Path does not exist\\."},
        {dir.path().string(), "Path is not a file\\."},
        {broken, "Error at reading the file header"},
    };
    for (const Case& c : cases) {
        const KX_string path = KX_string::from(c.path);
        std::unique_ptr<kxmres_handle> handle;
        // The expected output is a regular expression, so the dots are escaped and ^ and $ demand
        // exactly one line.
        EXPECT_EXIT(KxmresWrapInit(&handle, &path), testing::ExitedWithCode(255),
                    "^Cannot open file " + c.path + "\\. Reason: " + c.reason + "\n$")
            << c.path;
    }
}

TEST_F(TempDirTest, GetMessageFillsTheText) {
    const KX_string path = KX_string::from(
        logging_test::compile_messages(dir, "m.kxr", "1 2 Copy %1 to %2.\n2 0 Done.\n"));
    std::unique_ptr<kxmres_handle> handle;
    ASSERT_EQ(KxmresWrapInit(&handle, &path), 0);

    struct Case {
        int id;
        std::vector<const char*> args;
        const char* text;
        int result;
    };
    // Argument arrays end with a null entry; one argument for a two-argument message leaves the
    // second insert empty and returns 250, and an unknown number returns -4 with empty text.
    const Case cases[] = {
        {1, {"a", "b", nullptr}, "Copy a to b.", 0},
        {1, {"a", nullptr}, "Copy a to .", 250},
        {2, {nullptr}, "Done.", 0},
        {3, {nullptr}, "", -4},
    };
    for (const Case& c : cases) {
        KX_string text = KX_string::from("previous");
        EXPECT_EQ(KxmresWrapGetMessage(handle.get(), &text, c.id, c.args.data()), c.result) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
    }
    KX_string text;
    EXPECT_EQ(KxmresWrapGetMessage(handle.get(), &text, 2, nullptr), 0);
    EXPECT_EQ(text, "Done.");
    // A null handle fails with -7 and still empties the string.
    EXPECT_EQ(KxmresWrapGetMessage(nullptr, &text, 2, nullptr), -7);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(KxmresWrapUninit(&handle), 0);
    EXPECT_EQ(handle, nullptr);
}

}  // namespace

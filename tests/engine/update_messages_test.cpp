// Every engine code that has a message identifier names a message of the compiled message file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/message_resource.h"
#include "common/text_util.h"
#include "engine/update.h"

namespace {

// The id UpdateStrError returns for a code without a message of its own. Such codes are skipped,
// but the id itself must exist in the file.
constexpr int kUnknownMessage = 10;

TEST(UpdateMessages, EveryCodeOfTheTableHasItsMessage) {
    // The compiled message file is expected beside the test binary, which is found through
    // /proc/self/exe.
    const std::string kxr =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "skarpel_msg.kxr")
            .string();
    char* path = nullptr;
    ASSERT_EQ(UpdcomUtilsTcharCopy(&path, kxr.c_str()), UPDATE_OK);
    UpdcomKxmres* messages = nullptr;
    ASSERT_EQ(UpdcomKxmresInit(&messages, &path), 0) << kxr;
    UpdcomUtilsTcharFree(&path);

    std::set<int> codes_with_message;
    for (int code = 0; code < 1000; ++code) {
        const int id = UpdateStrError(code);
        if (id == kUnknownMessage) continue;
        codes_with_message.insert(code);
        char* text = nullptr;
        // The front end shows these texts without arguments.
        EXPECT_EQ(UpdcomKxmresGetMessage(messages, &text, id, nullptr), UPDATE_OK)
            << "code " << code << ": message " << id << " is missing from the message file";
        UpdcomUtilsTcharFree(&text);
    }
    // Pins how many codes have their own message, so adding or removing an entry in the table
    // means updating this count.
    EXPECT_EQ(codes_with_message.size(), 56u);
    char* text = nullptr;
    EXPECT_EQ(UpdcomKxmresGetMessage(messages, &text, kUnknownMessage, nullptr), UPDATE_OK);
    UpdcomUtilsTcharFree(&text);
    EXPECT_EQ(UpdcomKxmresUninit(&messages), UPDATE_OK);
}

}  // namespace

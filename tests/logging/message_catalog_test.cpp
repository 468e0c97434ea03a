// Every numbered log call in the sources must name a message that the compiled message file
// holds, with the argument count the call passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "logging/kxmres_wrap.h"
#include "logging/log_calls.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One numbered log call found in the scanned sources: where is the path relative to the scanned
// root, a colon and the 1-based line, and argument_count is the digit after Log or LogCb in the
// call's name.
struct LogCall {
    std::string where;
    int message_id;
    int argument_count;
    bool engine;  // LogCb: the number is converted before it is looked up
};

// The source with comments blanked out (string and character literals kept).
std::string strip_comments(const std::string& text) {
    // Works on a copy and overwrites comment characters with spaces, keeping every newline, so the
    // text keeps its length and line breaks and the line numbers that find_log_calls counts in it
    // still match the file.
    std::string out = text;
    size_t i = 0;
    while (i < out.size()) {
        const char ch = out[i];
        if (ch == '"' || ch == '\'') {
            for (++i; i < out.size() && out[i] != ch; ++i) {
                if (out[i] == '\\') ++i;
            }
            ++i;
        } else if (ch == '/' && i + 1 < out.size() && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (ch == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            while (i + 1 < out.size() && !(out[i] == '*' && out[i + 1] == '/')) {
                if (out[i] != '\n') out[i] = ' ';
                ++i;
            }
            if (i + 1 < out.size()) out[i] = out[i + 1] = ' ';
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

// The top-level arguments of the call whose '(' is at open; empty when unbalanced.
std::vector<std::string> split_arguments(const std::string& text, size_t open) {
    std::vector<std::string> args;
    std::string current;
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '"' || ch == '\'') {
            const size_t start = i;
            for (++i; i < text.size() && text[i] != ch; ++i) {
                if (text[i] == '\\') ++i;
            }
            // Copies the literal with both quotes, so commas inside it never split; the loop's
            // increment then steps past the closing quote.
            current += text.substr(start, i - start + 1);
            continue;
        }
        if (ch == '(' || ch == '{' || ch == '[') {
            if (depth++ == 0) continue;
        } else if (ch == ')' || ch == '}' || ch == ']') {
            if (--depth == 0) {
                args.push_back(current);
                return args;
            }
        } else if (ch == ',' && depth == 1) {
            args.push_back(current);
            current.clear();
            continue;
        }
        current += ch;
    }
    return {};
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<LogCall> find_log_calls(const fs::path& root) {
    // \b keeps names that only end in Log, such as MyLog2, from matching; the single digit 0 to 5
    // is taken as the argument count.
    static const std::regex call(R"(\b(LogCb|Log)([0-5])\s*\()");
    std::vector<LogCall> calls;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        const std::string text = strip_comments(skarpel::testing::read_file(entry.path()));
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            const bool engine = (*it)[1] == "LogCb";
            const int count = std::stoi((*it)[2]);
            // The pattern ends with '(', so the match's last character is the call's opening
            // parenthesis.
            const size_t open = static_cast<size_t>(it->position() + it->length() - 1);
            const std::vector<std::string> args = split_arguments(text, open);
            const size_t id_index = engine ? 3 : 4;
            // A call passes five fixed arguments before its message arguments, so Log2 needs seven
            // in all; calls with another total are not recorded.
            if (args.size() != 5 + static_cast<size_t>(count)) continue;  // a declaration
            const std::string id = trim(args[id_index]);
            // Only a plain decimal literal counts as the id; named constants such as kMessage,
            // expressions and parameter declarations like "int message_id" are passed over.
            if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
            const auto line = std::count(text.begin(), text.begin() + it->position(), '\n') + 1;
            calls.push_back({fs::relative(entry.path(), root).string() + ":" + std::to_string(line),
                             std::stoi(id), count, engine});
        }
    }
    return calls;
}

// The compiled message file next to this test, where the build placed it.
std::string compiled_messages() {
    // Relies on Linux's /proc/self/exe to find the directory of the running test binary.
    return (fs::read_symlink("/proc/self/exe").parent_path() / "skarpel_msg.kxr").string();
}

// 0 when the message exists and expects count arguments; the lookup's result otherwise.
int check_message(const kxmres_handle* handle, int id, int count) {
    // Five placeholder arguments and a terminator; writing nullptr at count cuts the list to count
    // entries, which stays in range because the scan only accepts counts 0 to 5.
    const char* args[] = {"a", "b", "c", "d", "e", nullptr};
    args[count] = nullptr;
    KX_string text;
    return KxmresWrapGetMessage(handle, &text, id, args);
}

class MessageCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        const KX_string path = KX_string::from(compiled_messages());
        ASSERT_EQ(KxmresWrapInit(&handle, &path), 0);
    }
    std::unique_ptr<kxmres_handle> handle;
};

TEST_F(MessageCatalog, EveryNumberedLogCallHasItsMessage) {
    const std::vector<LogCall> calls = find_log_calls(skarpel::testing::source_dir() / "src");
    for (const LogCall& call : calls) {
        if (call.engine) {
            EXPECT_EQ(UpdcomMsgConvertId(call.message_id), call.message_id)
                << call.where << ": engine message " << call.message_id
                << " is outside the engine's numbers and would be logged as unknown";
        }
        const int result = check_message(handle.get(), call.message_id, call.argument_count);
        EXPECT_EQ(result, 0) << call.where << ": message " << call.message_id << " with "
                             << call.argument_count << " argument(s) "
                             << (result == KXMRES_ARG_COUNT_MISMATCH
                                     ? "expects another argument count"
                                     : "is missing from messages/skarpel_msg.txt");
    }
}

TEST_F(MessageCatalog, MessagesOfTheLoggingItself) {
    const std::pair<int, int> messages[] = {{0, 2}, {9, 2}, {10, 0}};
    for (const auto& [id, count] : messages) EXPECT_EQ(check_message(handle.get(), id, count), 0) << id;
}

TEST(MessageCatalogScan, FindsLiteralNumberedCallsOnly) {
    skarpel::testing::TempDir dir;
    dir.write("src/a.cpp",
              "// Log1(nullptr, 0, 2, 0, 999, \"in a comment\");\n"
              "int Log2(KX_Logger* appender, int id, int level, int status, int message_id,\n"
              "         const char* a1, const char* a2);\n"
              "void f() {\n"
              "    Log2(nullptr, 0, 5, rc, 2040, path.c_str(), g(\"x, y\", 1));\n"
              "    LogCb1(data->log, 4, 556, 31, data->logContext, name);\n"
              "    Log0(app, 0, 2, 0, kMessage);\n"
              "}\n");
    const std::vector<LogCall> calls = find_log_calls(dir.path() / "src");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].where, "a.cpp:5");
    EXPECT_EQ(calls[0].message_id, 2040);
    EXPECT_EQ(calls[0].argument_count, 2);
    EXPECT_FALSE(calls[0].engine);
    EXPECT_EQ(calls[1].message_id, 31);
    EXPECT_EQ(calls[1].argument_count, 1);
    EXPECT_TRUE(calls[1].engine);
}

}  // namespace

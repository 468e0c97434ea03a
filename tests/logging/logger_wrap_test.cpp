/*
 * Tests the process-wide logging facade a tool sets up from LoggerWrapSettings: LoggerWrapInit
 * loads the compiled message file, the Add functions attach file, console and startup appenders to
 * the shared loggerWrapCtx, and Log, Log0, Log1 and LogError look up numbered messages and route
 * them by level and appender. The settings hold pointers to fixture fields, so a test can change
 * quiet, append, rotation, the template and the log file around init. The last two tests cover the
 * engine-side LogCb calls, which convert the message number and forward everything to a callback.
 */
#include "logging/logger_wrap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logging/log_calls.h"
#include "logging_fixtures.h"

namespace {

using skarpel::testing::read_file;

// Each line is a message number, an argument count and the text; messages 0 and 9 report a log
// file or directory that cannot be prepared, and 10 is the number that out-of-range engine numbers
// are converted to.
const char kMessages[] =
    "0 2 Cannot open log file %1: %2\n"
    "9 2 Cannot create log directory %1: %2\n"
    "10 0 Unknown message\n"
    "100 1 Info %1\n"
    "101 0 Engine says hello\n";

struct CallbackRecord {
    std::vector<std::string> texts;
    std::vector<int> ids;
    std::vector<int> levels;
};
// The callback is a plain function with no context pointer, so it records into this global, which
// SetUp points at the fixture's record.
CallbackRecord* g_callback_record = nullptr;

void record_callback(const KX_string* text, int callback_id, int level) {
    g_callback_record->texts.push_back(text->str());
    g_callback_record->ids.push_back(callback_id);
    g_callback_record->levels.push_back(level);
}

// Runs every test in its own directory, as the tool runs in its program directory, with the
// settings the tool uses and the process-wide facade.
class LoggerWrapTest : public skarpel::testing::TempDirTest {
protected:
    void SetUp() override {
        previous_dir_ = std::filesystem::current_path();
        // The log and startup paths in the settings are relative, so each test runs inside its
        // temporary directory; TearDown restores the previous one.
        std::filesystem::current_path(dir.path());
        message_file_ = logging_test::compile_messages(dir, "test_msg.kxr", kMessages);
        error_list_.reset(KX_strarray_make(0));
        settings.errorList = &error_list_;
        settings.quiet = &quiet;
        settings.append = &append;
        settings.rotate = &rotate;
        settings.rotationSuppressed = &rotation_suppressed;
        settings.logTemplate = &log_template;
        settings.logFile = &log_file;
        // The settings keep this raw pointer, so message_file_ must outlive every use of the
        // settings.
        settings.messageFile = message_file_.c_str();
        settings.defaultLogFile = "skarpel.log";
        settings.startupLogFile = "skarpel_startup.log";
        settings.source = "SKARPEL";
        g_callback_record = &callbacks;
    }

    void TearDown() override {
        // Runs even when a test already uninitialised; the second uninit only returns 22, which is
        // ignored here.
        LoggerWrapUninit(&loggerWrapCtx);
        g_callback_record = nullptr;
        std::filesystem::current_path(previous_dir_);
    }

    void init() { ASSERT_EQ(LoggerWrapInit(&loggerWrapCtx, &settings), 0); }

    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < KX_dynarray_count_get(error_list_.get()); ++i) {
            out.push_back(KX_strarray_item_get(error_list_.get(), static_cast<uint32_t>(i)).str());
        }
        return out;
    }

    // Builds the full line the default template is expected to write for a level name and text,
    // including this process's id.
    std::string line(const std::string& level, const std::string& text) const {
        return "15/12/2026 06:01:22 host skarpel[" + std::to_string(getpid()) +
               "]: SKARPEL: " + level + ": " + text + "\n";
    }

    logging_test::FixedLogSystem system_;
    LoggerWrapSettings settings;
    bool quiet = false;
    bool append = false;
    bool rotate = false;
    bool rotation_suppressed = false;
    KX_string log_template;
    KX_string log_file = KX_string::from("logs/skarpel.log");
    CallbackRecord callbacks;

private:
    std::filesystem::path previous_dir_;
    std::string message_file_;
    KX_strarray_ptr error_list_;
};

TEST_F(LoggerWrapTest, LogFileLinesFollowTheDefaultTemplate) {
    init();
    ASSERT_EQ(LoggerWrapAddFileAppender(&loggerWrapCtx), 0);
    // The arguments are appender, callback id, level, code, message number and then the inserts; a
    // null appender reaches the file appender. Message 100 with insert "text" becomes "Info text"
    // at level 2, named INFO.
    EXPECT_EQ(Log1(nullptr, 0, 2, 0, 100, "text"), 0);
    // The trailing \n of the format is not doubled in the file.
    EXPECT_EQ(Log(nullptr, 0, 3, "%s=%d\n", "free", 5), 0);
    EXPECT_EQ(Log0(nullptr, 0, 0, 0, 101), 0);  // below the appender level
    EXPECT_EQ(read_file("logs/skarpel.log"),
              line("INFO", "Info text") + line("WARNING", "free=5"));
}

TEST_F(LoggerWrapTest, QuietSilencesTheConsoleButNotTheLogFile) {
    init();
    ASSERT_EQ(LoggerWrapAddStdoutAppender(&loggerWrapCtx), 0);
    ASSERT_EQ(LoggerWrapAddFileAppender(&loggerWrapCtx), 0);
    // quiet is read through the settings pointer when a line is logged, so changing it after init
    // takes effect.
    for (const bool quiet_setting : {true, false}) {
        quiet = quiet_setting;
        logging_test::CapturedStream out(STDOUT_FILENO, dir.file("stdout.txt"));
        Log1(loggerWrapCtx.stdoutAppender.get(), 0, 2, 0, 100, "screen");
        Log1(nullptr, 0, 2, 0, 100, "everywhere");
        // The console gets only the message addressed to its appender, as bare text without the
        // template; the null-appender line goes only to the file, once per iteration.
        EXPECT_EQ(out.text(), quiet ? "" : "Info screen\n") << quiet;
    }
    EXPECT_EQ(read_file("logs/skarpel.log"),
              line("INFO", "Info everywhere") + line("INFO", "Info everywhere"));
}

TEST_F(LoggerWrapTest, ErrorListCollectsErrorsSentToAllAppenders) {
    init();
    ASSERT_EQ(LoggerWrapAddStderrAppender(&loggerWrapCtx), 0);
    // Level 5 errors sent with a null appender are collected even in quiet mode; the same error
    // sent to the named error appender, and the warning, are not.
    quiet = true;  // errors are collected anyway
    Log1(nullptr, 0, 5, 22, 100, "to all");
    Log1(loggerWrapCtx.stderrAppender.get(), 0, 5, 22, 100, "to the error appender");
    Log1(nullptr, 0, 3, 0, 100, "a warning");
    LogError("formatted %s %d%%\n", "error", 50);
    EXPECT_EQ(errors(), (std::vector<std::string>{"Info to all\n", "formatted error 50%\n"}));
}

TEST_F(LoggerWrapTest, MessageCallbackOnlyForNonzeroIds) {
    settings.messageCallback = record_callback;
    init();
    ASSERT_EQ(LoggerWrapAddStdoutAppender(&loggerWrapCtx), 0);
    logging_test::CapturedStream out(STDOUT_FILENO, dir.file("stdout.txt"));
    Log1(nullptr, 0, 2, 0, 100, "no id");
    // Only a message with a nonzero callback id and a null appender reaches the callback, with its
    // level and a trailing line feed; the id-less one and the one sent to the named appender do
    // not.
    Log1(nullptr, 7, 5, 0, 100, "with id");
    Log1(loggerWrapCtx.stdoutAppender.get(), 8, 2, 0, 100, "named appender");
    EXPECT_EQ(out.text(), "Info named appender\n");
    EXPECT_EQ(callbacks.texts, (std::vector<std::string>{"Info with id\n"}));
    EXPECT_EQ(callbacks.ids, (std::vector<int>{7}));
    EXPECT_EQ(callbacks.levels, (std::vector<int>{5}));
}

TEST_F(LoggerWrapTest, EngineLevelsAreConvertedBeforeLogging) {
    init();
    ASSERT_EQ(LoggerWrapAddFileAppender(&loggerWrapCtx), 0);
    const char* args[] = {nullptr};
    // Engine level 4 becomes logger level 5, so message 101 is written as ERROR and also collected
    // as an error; engine level 1 becomes 0, below the file appender's level.
    EXPECT_EQ(LoggerWrapDoLogUpdate(&loggerWrapCtx, 0, 4, 561, 101, args), 0);
    EXPECT_EQ(LoggerWrapDoLogUpdate(&loggerWrapCtx, 0, 1, 0, 101, args), 0);
    EXPECT_EQ(read_file("logs/skarpel.log"), line("ERROR", "Engine says hello"));
    EXPECT_EQ(errors(), (std::vector<std::string>{"Engine says hello\n"}));

    // Pairs of engine level and logger level: 0 and 1 both map to 0, 4 to 5, 5 and 6 to 6, and -2
    // passes through unchanged.
    const std::pair<int, int> levels[] = {{0, 0}, {1, 0}, {2, 2}, {3, 3},
                                          {4, 5}, {5, 6}, {6, 6}, {-2, -2}};
    for (const auto& [engine, logger] : levels) EXPECT_EQ(LoggerWrapEngineLevel(engine), logger);
}

TEST_F(LoggerWrapTest, FailedLookupLogsAnEmptyLine) {
    init();
    ASSERT_EQ(LoggerWrapAddFileAppender(&loggerWrapCtx), 0);
    // Number 4242 is not in the message file; the call still succeeds and writes a line with empty
    // text.
    EXPECT_EQ(Log0(nullptr, 0, 2, 0, 4242), 0);
    EXPECT_EQ(read_file("logs/skarpel.log"), line("INFO", ""));
}

TEST_F(LoggerWrapTest, TemplateAndLogFileSettings) {
    struct Case {
        const char* template_text;
        const char* log_file;
        const char* expected_path;
        std::string expected_line;
    };
    const Case cases[] = {
        {"", "", "skarpel.log", line("INFO", "Info x")},
        {"${LEVEL} ${MSG}", "a/b/c.log", "a/b/c.log", "INFO Info x\n"},
    };
    for (const Case& c : cases) {
        log_template = KX_string::from(c.template_text);
        log_file = KX_string::from(c.log_file);
        init();
        ASSERT_EQ(LoggerWrapAddFileAppender(&loggerWrapCtx), 0);
        EXPECT_EQ(log_file, c.expected_path);
        Log1(nullptr, 0, 2, 0, 100, "x");
        EXPECT_EQ(read_file(c.expected_path), c.expected_line);
        // Uninitialising inside the loop lets the next case initialise again.
        LoggerWrapUninit(&loggerWrapCtx);
    }
}

TEST_F(LoggerWrapTest, AppendKeepsThePreviousLog) {
    for (const bool append_setting : {true, false}) {
        append = append_setting;
        // Writes an old log first so append mode can be seen keeping it and the other mode
        // replacing it.
        dir.write("logs/skarpel.log", "previous\n");
        init();
        ASSERT_EQ(LoggerWrapAddFileAppender(&loggerWrapCtx), 0);
        Log1(nullptr, 0, 2, 0, 100, "new");
        EXPECT_EQ(read_file("logs/skarpel.log"),
                  (append ? "previous\n" : "") + line("INFO", "Info new"));
        LoggerWrapUninit(&loggerWrapCtx);
    }
}

TEST_F(LoggerWrapTest, RotationAtStartUnlessSuppressed) {
    struct Case {
        bool rotate;
        bool suppressed;
        bool rotated;
    };
    // Rotation happens only when requested and not suppressed; the old file is then moved to the
    // .001 name and the new line starts a fresh file. append is true, so an unrotated file keeps
    // the old line.
    const Case cases[] = {{true, true, false}, {true, false, true}, {false, false, false}};
    for (const Case& c : cases) {
        // Removes the rotated copy an earlier case may have left.
        std::filesystem::remove_all("logs");
        dir.write("logs/skarpel.log", "previous\n");
        rotate = c.rotate;
        rotation_suppressed = c.suppressed;
        append = true;
        init();
        ASSERT_EQ(LoggerWrapAddFileAppender(&loggerWrapCtx), 0);
        Log1(nullptr, 0, 2, 0, 100, "new");
        LoggerWrapUninit(&loggerWrapCtx);
        if (c.rotated) {
            EXPECT_EQ(read_file("logs/skarpel.log.001"), "previous\n");
            EXPECT_EQ(read_file("logs/skarpel.log"), line("INFO", "Info new"));
        } else {
            EXPECT_FALSE(std::filesystem::exists("logs/skarpel.log.001"));
            EXPECT_EQ(read_file("logs/skarpel.log"), "previous\n" + line("INFO", "Info new"));
        }
    }
}

TEST_F(LoggerWrapTest, StartupLogIsRemovedOnSuccessAndKeptOnFailure) {
    for (const int keep : {0, 1}) {
        init();
        ASSERT_EQ(LoggerWrapAddStartupFileAppender(&loggerWrapCtx), 0);
        Log1(nullptr, 0, 5, 0, 100, "option problem");
        // The startup appender writes template-formatted lines to the startup log in the current
        // directory.
        EXPECT_EQ(read_file("skarpel_startup.log"), line("ERROR", "Info option problem"));
        ASSERT_EQ(LoggerWrapAddFileAppender(&loggerWrapCtx), 0);
        // keep 0 deletes the startup log, keep 1 leaves it on disk.
        EXPECT_EQ(LoggerWrapRemoveStartupFileAppender(&loggerWrapCtx, keep), 0);
        EXPECT_EQ(std::filesystem::exists("skarpel_startup.log"), keep != 0);
        Log1(nullptr, 0, 2, 0, 100, "after start");
        LoggerWrapUninit(&loggerWrapCtx);
        // Lines of the startup log are not copied into the log file.
        EXPECT_EQ(read_file("logs/skarpel.log"), line("INFO", "Info after start"));
        // Deleted here so the next iteration does not start with the kept file.
        std::filesystem::remove("skarpel_startup.log");
    }
}

TEST_F(LoggerWrapTest, StartupErrorAppenderOutlivesTheStartupFileAppender) {
    init();
    ASSERT_EQ(LoggerWrapAddStartupStderrAppender(&loggerWrapCtx), 0);
    ASSERT_EQ(LoggerWrapAddStartupFileAppender(&loggerWrapCtx), 0);
    ASSERT_EQ(LoggerWrapRemoveStartupFileAppender(&loggerWrapCtx, 0), 0);
    logging_test::CapturedStream err(STDERR_FILENO, dir.file("stderr.txt"));
    // The startup error appender drops info but still writes errors with the template, even after
    // the startup file appender is gone.
    Log1(nullptr, 0, 2, 0, 100, "info is below its level");
    Log1(nullptr, 0, 5, 0, 100, "still formatted");
    EXPECT_EQ(err.text(), line("ERROR", "Info still formatted"));
    // Removing the remaining startup appender empties the appender list and releases the startup
    // formatter.
    EXPECT_EQ(LoggerWrapRemoveStartupStderrAppender(&loggerWrapCtx), 0);
    EXPECT_TRUE(loggerWrapCtx.appenders.empty());
    EXPECT_EQ(loggerWrapCtx.startupFormatter, nullptr);
}

TEST_F(LoggerWrapTest, UnpreparedLogFileIsLoggedAndRefused) {
    dir.write("blocker", "a file where a directory should be");
    std::filesystem::create_directory("a_directory");
    struct Case {
        const char* log_file;
        std::string startup_line;
    };
    // A file in the way of the log directory produces message 9 and a directory at the log path
    // message 0; both go to the startup log with the system's error text, and the file appender is
    // refused with -1.
    const Case cases[] = {
        {"blocker/sub/skarpel.log", line("ERROR", "Cannot create log directory blocker/sub: Not a directory")},
        {"a_directory", line("ERROR", "Cannot open log file a_directory: Is a directory")},
    };
    for (const Case& c : cases) {
        log_file = KX_string::from(c.log_file);
        init();
        ASSERT_EQ(LoggerWrapAddStartupFileAppender(&loggerWrapCtx), 0);
        EXPECT_EQ(LoggerWrapAddFileAppender(&loggerWrapCtx), -1);
        EXPECT_EQ(loggerWrapCtx.fileAppender, nullptr);
        EXPECT_EQ(LoggerWrapRemoveStartupFileAppender(&loggerWrapCtx, 1), 0);
        EXPECT_EQ(read_file("skarpel_startup.log"), c.startup_line);
        LoggerWrapUninit(&loggerWrapCtx);
    }
}

TEST_F(LoggerWrapTest, BackgroundConsoleWriterDrainsAtUninit) {
    init();
    logging_test::CapturedStream out(STDOUT_FILENO, dir.file("stdout.txt"));
    // true asks for a background writer on the console appender.
    ASSERT_EQ(LoggerWrapAddStdoutAppenderEx(&loggerWrapCtx, true), 0);
    for (int i = 0; i < 50; ++i) Log1(loggerWrapCtx.stdoutAppender.get(), 0, 2, 0, 100, "line");
    // Uninit must write out every queued line before it returns, so all 50 are on stdout when
    // checked.
    LoggerWrapUninit(&loggerWrapCtx);
    std::string expected;
    for (int i = 0; i < 50; ++i) expected += "Info line\n";
    EXPECT_EQ(out.text(), expected);
}

TEST_F(LoggerWrapTest, MissingArgumentsAndStates) {
    // 22 is returned for null arguments and for calls made in the wrong state.
    EXPECT_EQ(LoggerWrapInit(nullptr, &settings), 22);
    EXPECT_EQ(LoggerWrapInit(&loggerWrapCtx, nullptr), 22);
    EXPECT_EQ(LoggerWrapUninit(&loggerWrapCtx), 22);  // never initialised
    EXPECT_EQ(LoggerWrapAddFileAppender(&loggerWrapCtx), 22);
    EXPECT_EQ(LoggerWrapRemoveAppender(&loggerWrapCtx, nullptr), 22);
    EXPECT_EQ(LoggerWrapInitMsgFormater(nullptr, &log_template), 22);
    std::unique_ptr<KX_MsgFormatter> formatter;
    KX_string empty;
    ASSERT_EQ(LoggerWrapInitMsgFormater(&formatter, &empty), 0);
    // An empty template is filled in with the default one.
    EXPECT_EQ(empty, LOGGER_WRAP_DEFAULT_TEMPLATE);
    EXPECT_EQ(LoggerWrapUninitMsgFormater(&formatter), 0);
    EXPECT_EQ(LoggerWrapUninitMsgFormater(&formatter), 22);
    init();
    EXPECT_EQ(LoggerWrapUninit(&loggerWrapCtx), 0);
    EXPECT_EQ(LoggerWrapUninit(&loggerWrapCtx), 22);
}

// Engine side.
struct EngineCall {
    int level = -1;
    int code = -1;
    int id = -1;
    void* context = nullptr;
    std::vector<std::string> args;
};
EngineCall g_engine_call;

// Stands in for the engine: records what it was called with, reading args up to the null entry,
// and returns 77 so tests can see the result passed back.
int engine_callback(int level, int code, int id, void* context, const char* const* args) {
    g_engine_call = EngineCall{level, code, id, context, {}};
    for (; *args != nullptr; ++args) g_engine_call.args.emplace_back(*args);
    return 77;
}

TEST(LogCb, PassesConvertedNumberAndArguments) {
    int context = 0;
    // Level, code and context pass through; number 42 lies in a range that is kept, so it is
    // unchanged.
    EXPECT_EQ(LogCb2(engine_callback, 4, 561, 42, &context, "file.dat", "server"), 77);
    EXPECT_EQ(g_engine_call.level, 4);
    EXPECT_EQ(g_engine_call.code, 561);
    EXPECT_EQ(g_engine_call.id, 42);
    EXPECT_EQ(g_engine_call.context, &context);
    EXPECT_EQ(g_engine_call.args, (std::vector<std::string>{"file.dat", "server"}));

    // Number 400 is outside the kept ranges and becomes 10; with no inserts the argument list
    // holds only the null terminator.
    EXPECT_EQ(LogCb0(engine_callback, 2, 0, 400, nullptr), 77);
    EXPECT_EQ(g_engine_call.id, 10);
    EXPECT_TRUE(g_engine_call.args.empty());
    EXPECT_EQ(LogCb5(engine_callback, 2, 0, 300, nullptr, "1", "2", "3", "4", "5"), 77);
    EXPECT_EQ(g_engine_call.args.size(), 5u);

    // Without a callback both calls return 556.
    EXPECT_EQ(ProcessLog(nullptr, 2, 0, 1, nullptr, 0), 556);
    EXPECT_EQ(LogCb1(nullptr, 2, 0, 1, nullptr, "x"), 556);
}

TEST(LogCb, MessageNumberConversionAndLevelNames) {
    // The checked values 0 to 188 and 300 to 307 stay, while 189, 299, 308, 2009 and -1 become 10.
    const std::pair<int, int> ids[] = {{0, 0},   {188, 188}, {189, 10}, {299, 10}, {300, 300},
                                       {307, 307}, {308, 10}, {-1, 10},  {2009, 10}};
    for (const auto& [id, converted] : ids) EXPECT_EQ(UpdcomMsgConvertId(id), converted) << id;
    const std::pair<int, const char*> names[] = {{0, "trace"}, {1, "debug"},   {2, "info"},
                                                 {3, "warning"}, {4, "error"}, {5, "fatal"},
                                                 {6, "unknown level"}, {-1, "unknown level"}};
    // Levels without a name, such as -1 and 6, read as "unknown level".
    for (const auto& [level, name] : names) EXPECT_STREQ(Level2Str(level), name);
}

}  // namespace

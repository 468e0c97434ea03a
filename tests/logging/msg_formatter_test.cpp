/*
 * Checks how KX_MsgFormatter turns a template with ${NAME} variables into a log line from the
 * level, message and source of each call and the clock, host and program name of the installed log
 * system. The format helper builds a fresh formatter per call; FixedLogSystem pins clock and host
 * for one test's lifetime.
 */
#include "logging/kx_msg_formatter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "logging_fixtures.h"
#include "logging/logger_wrap.h"

namespace {

// The formatter lives on the stack, so each call starts from its own template; a failed init is
// recorded but formatting still runs.
std::string format(const std::string& template_text, int level, const std::string& message,
                   const std::string& source = "SRC") {
    KX_MsgFormatter formatter;
    EXPECT_EQ(KX_MsgFormatter_InitConstructor(&formatter, KX_string::from(template_text)), 0);
    return KX_MsgFormatter_Format(&formatter, level, KX_string::from(message),
                                  KX_string::from(source))
        .str();
}

TEST(MsgFormatter, DefaultTemplateGivesTheLogLine) {
    logging_test::FixedLogSystem system("host", "/usr/bin/skarpel");
    // Level 2 prints as INFO, and the program path is cut to its last part, skarpel.
    EXPECT_EQ(format(LOGGER_WRAP_DEFAULT_TEMPLATE, 2, "text", "SKARPEL"),
              "15/12/2026 06:01:22 host skarpel[" + std::to_string(getpid()) +
                  "]: SKARPEL: INFO: text");
}

TEST(MsgFormatter, TwoDigitFieldsArePaddedAndYearIsNot) {
    std::tm time{};
    time.tm_year = 2013 - 1900;
    // tm_mon counts from zero, so 2 prints as month 03; day, hour, minute and second get a leading
    // zero, the year none.
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 7;
    time.tm_sec = 2;
    logging_test::FixedLogSystem system("example.org", "/usr/bin/tool", time);
    EXPECT_EQ(format(LOGGER_WRAP_DEFAULT_TEMPLATE, 5, "m"),
              "05/03/2013 09:07:02 example.org tool[" + std::to_string(getpid()) +
                  "]: SRC: ERROR: m");
}

TEST(MsgFormatter, TemplatePieces) {
    logging_test::FixedLogSystem system;
    struct Case {
        const char* template_text;
        const char* expected;
    };
    // All cases run at level 3, hence WARNING; the weekday comes from tm_wday 2 of the fixed time,
    // and ${}, ${FOO}, ${WINDATE} and ${WINTIME} add nothing here.
    const Case cases[] = {
        {"${MSG}", "msg text"},
        {"${msg}", "msg text"},                         // names ignore case
        {"<${FOO}>", "<>"},                             // unknown variables vanish
        {"a ${MSG", "a ${MSG"},                         // no closing brace: literal
        {"${MSG} ${HOST", "msg text ${HOST"},
        {"plain text", "plain text"},
        {"", ""},
        {"${}${MSG}", "msg text"},
        {"[${LEVEL}] ${SOURCE}", "[WARNING] SRC"},
        {"${HOST}/${FULLHOST}", "host/host"},
        {"${WINDATE}${WINTIME}x", "x"},
        {"${YEAR}-${MONTH}-${DAY}T${HOUR}${MINUTE}${SECOND}", "2026-12-15T060122"},
        {"${WEEKDAY}", "Tuesday"},
        {"${PROGRAM}", "skarpel"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.template_text, 3, "msg text"), c.expected) << c.template_text;
    }
}

TEST(MsgFormatter, LevelNames) {
    const std::pair<int, const char*> cases[] = {
        {0, "DEBUG"}, {1, "DEBUG"}, {2, "INFO"},       {3, "WARNING"},   {4, "ALERT"},
        {5, "ERROR"}, {6, "FATAL"}, {7, "UNDEFINED"}, {10, "MAX_LEVEL"}, {-1, "UNDEFINED"},
    };
    for (const auto& [level, name] : cases) {
        EXPECT_STREQ(KX_MsgFormatter_LevelName(level), name) << level;
        EXPECT_EQ(format("${LEVEL}", level, ""), name);
    }
}

TEST(MsgFormatter, ProcessAndThreadVariables) {
    const std::string pid = format("${PID}", 2, "");
    EXPECT_EQ(pid, std::to_string(getpid()));
    const std::string tid = format("${TID}", 2, "");
    EXPECT_FALSE(tid.empty());
    EXPECT_EQ(tid.find_first_not_of("0123456789ABCDEF"), std::string::npos) << tid;
}

TEST(MsgFormatter, UnreadableClockAddsNothing) {
    KX_LogSystem system;
    system.local_time = [](std::tm*) { return false; };
    KX_LogSystem_Set(system);
    // With no time, each date and zone variable adds nothing, leaving only the slashes and blank
    // around them.
    EXPECT_EQ(format("[${DAY}/${MONTH}/${YEAR} ${TZ}${TZOFFSET}] ${MSG}", 2, "m"), "[// ] m");
    // EXPECT_EQ does not return early, so the default system is always put back for later tests.
    KX_LogSystem_Reset();
}

TEST(MsgFormatter, ConstructorReplacesAndRejectsNull) {
    std::unique_ptr<KX_MsgFormatter> formatter;
    ASSERT_EQ(KX_MsgFormatter_Constructor(&formatter, KX_string::from("${MSG}")), 0);
    ASSERT_EQ(KX_MsgFormatter_Constructor(&formatter, KX_string::from("x${MSG}")), 0);
    EXPECT_EQ(formatter->pieces().size(), 2u);
    EXPECT_EQ(KX_MsgFormatter_Constructor(nullptr, KX_string::from("x")), 22);
    EXPECT_TRUE(KX_MsgFormatter_Format(nullptr, 2, KX_string::from("m"), KX_string{}).empty());
    // The destructor empties the formatter while the unique_ptr still owns it, so formatting it
    // afterwards gives an empty string.
    KX_MsgFormatter_Destructor(formatter.get());
    EXPECT_TRUE(KX_MsgFormatter_Format(formatter.get(), 2, KX_string::from("m"), KX_string{})
                    .empty());
}

}  // namespace

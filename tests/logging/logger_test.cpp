/*
 * Exercises the logger base class and its wrappers through RecordingLogger, which stores each
 * finished line and level instead of writing them. The tests cover how DoLog filters by level and
 * facility while the direct path filters only by facility, how flags and a formatter shape the
 * line, the chain and mutexed loggers that forward to inner loggers, the process-wide active
 * target behind the level shortcuts, the background writer and its queue, and the global logger
 * mutex. Tests that set the active target clear it again because it is shared process state.
 */
#include "logging/kx_logger.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "logging/kx_chain_logger.h"
#include "logging/kx_msg_formatter.h"
#include "logging/kx_mutexed_logger.h"
#include "logging/kx_simple_queue.h"
#include "logging/kx_stream_loggers.h"
#include "logging_fixtures.h"

namespace {

// Keeps every line it is given (the lines a real logger would write).
class RecordingLogger : public KX_Logger {
public:
    // Stopping the writer here, in the derived destructor, lets queued lines still reach this
    // DoLogString; once the base destructor runs the derived override can no longer be called.
    ~RecordingLogger() override { stop_background_writer(); }
    int DoLogString(int message_level, const KX_string& text) override {
        // The lock lets DoLogString be called from more than one thread without corrupting the
        // vectors.
        std::lock_guard lock(mutex);
        lines.push_back(text.str());
        levels.push_back(message_level);
        return result;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<int> levels;
    // Returned by every DoLogString call, so a test can make this logger report a failure.
    int result = 0;
};

// DoLogDirect takes a va_list, so this wrapper gathers the variadic arguments; the format
// attribute lets the compiler check them against the format string.
int log_direct(KX_Logger* logger, uint32_t facility, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int log_direct(KX_Logger* logger, uint32_t facility, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = logger->DoLogDirect(facility, level, format, args);
    va_end(args);
    return result;
}

TEST(Logger, StateAfterConstruction) {
    KX_Logger logger;
    EXPECT_EQ(logger.level, 0);
    EXPECT_EQ(logger.facilities, 0x0FFFFFFFu);
    EXPECT_EQ(logger.flags, 0u);
    EXPECT_EQ(logger.source, "KX_Logger");
    EXPECT_EQ(KX_Logger_GetFormatter(&logger), nullptr);
    // Returns 0 even though the base class writes nothing.
    EXPECT_EQ(logger.DoLog(1, 6, "%s", "discarded"), 0);
}

TEST(Logger, FilteringByLevelFacilityAndPath) {
    RecordingLogger logger;
    KX_Logger_SetLevel(&logger, 2);
    KX_Logger_SetFacilities(&logger, 0x4);
    struct Case {
        bool direct;
        uint32_t facility;
        int level;
        bool written;
    };
    // The logger accepts level 2 and up and facility mask 0x4. A facility matches when it shares a
    // bit with the mask, so 0x6 passes and 0x1 is refused on both paths. Only DoLog checks the
    // level: levels 1 and -3 are dropped there but written through the direct path. Every call
    // returns 0, written or not.
    const Case cases[] = {
        {false, 0x4, 2, true},  {false, 0x4, 1, false}, {true, 0x4, 1, true},
        {false, 0x1, 5, false}, {true, 0x1, 5, false},  {false, 0x6, -3, false},
        {true, 0x6, -3, true},
    };
    for (const Case& c : cases) {
        logger.lines.clear();
        const int result = c.direct ? log_direct(&logger, c.facility, c.level, "x%d", c.level)
                                    : logger.DoLog(c.facility, c.level, "x%d", c.level);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(logger.lines.size(), c.written ? 1u : 0u)
            << c.direct << " " << c.facility << " " << c.level;
    }
}

TEST(Logger, FlagsAddLineFeedAndMaskControlBytes) {
    struct Case {
        uint32_t flags;
        const char* expected;
    };
    // The input holds a tab and a 0x1f byte; with masking each of them becomes '#'.
    const Case cases[] = {
        {0, "a\tb\x1f" "c"},
        {KX_LOGGER_FLAG_LINE_FEED, "a\tb\x1f" "c\n"},
        {KX_LOGGER_FLAG_LINE_FEED | KX_LOGGER_FLAG_MASK_CONTROL, "a#b#c\n"},
        {KX_LOGGER_FLAG_MASK_CONTROL, "a\tb\x1f" "c"},  // masking only with the line feed
    };
    for (const Case& c : cases) {
        RecordingLogger logger;
        EXPECT_EQ(KX_Logger_SetFlags(&logger, c.flags), c.flags);
        logger.DoLog(1, 2, "%s", "a\tb\x1f" "c");
        ASSERT_EQ(logger.lines.size(), 1u);
        EXPECT_EQ(logger.lines[0], c.expected) << c.flags;
    }
    RecordingLogger logger;
    KX_Logger_SetFlags(&logger, 1);
    // SetFlags ORs the new bits in and returns the combined set: 1 and then 8 gives 9.
    EXPECT_EQ(KX_Logger_SetFlags(&logger, 8), 9u);  // bits are only added
}

TEST(Logger, FormatterAndSourceMakeTheLine) {
    logging_test::FixedLogSystem system;
    KX_MsgFormatter formatter;
    ASSERT_EQ(KX_MsgFormatter_InitConstructor(&formatter, KX_string::from("${SOURCE}: ${LEVEL}: ${MSG}")), 0);
    RecordingLogger logger;
    KX_Logger_SetFormatter(&logger, &formatter);
    KX_Logger_SetSource(&logger, KX_string::from("SKARPEL"));
    logger.DoLog(1, 5, "disk %s is full (%d%%)", "/var", 100);
    ASSERT_EQ(logger.lines.size(), 1u);
    // The formatter names level 5 ERROR.
    EXPECT_EQ(logger.lines[0], "SKARPEL: ERROR: disk /var is full (100%)");
}

TEST(Logger, FormatTextIsNotInterpretedTwice) {
    RecordingLogger logger;
    // The formatted text contains % sequences; they must reach DoLogString verbatim and not be
    // expanded a second time.
    logger.DoLog(1, 2, "%s", "100% %s %n");
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0], "100% %s %n");
}

TEST(ChainLogger, SecondSeesTheMessageOnlyAfterFirstSucceeded) {
    // A nonzero result from the first logger stops the chain and becomes the chain's result.
    for (const int first_result : {0, 5}) {
        auto first = std::make_unique<RecordingLogger>();
        auto second = std::make_unique<RecordingLogger>();
        first->result = first_result;
        RecordingLogger* first_view = first.get();
        RecordingLogger* second_view = second.get();
        std::unique_ptr<KX_ChainLogger> chain;
        ASSERT_EQ(KX_ChainLogger_Constructor(&chain, std::move(first), std::move(second)), 0);
        EXPECT_EQ(chain->DoLog(1, 2, "m"), first_result);
        EXPECT_EQ(first_view->lines.size(), 1u);
        EXPECT_EQ(second_view->lines.size(), first_result == 0 ? 1u : 0u);
    }
    std::unique_ptr<KX_ChainLogger> chain;
    // A null first logger fails with 22 and leaves the output pointer null.
    EXPECT_EQ(KX_ChainLogger_Constructor(&chain, nullptr, std::make_unique<KX_NullLogger>()), 22);
    EXPECT_EQ(chain, nullptr);
}

TEST(ChainLogger, SecondFormUsesTheActiveTargetWithoutOwningIt) {
    std::unique_ptr<KX_ChainLogger> chain;
    ASSERT_EQ(KX_Logger_GetActiveTarget(), nullptr);
    // With no active target the second form has nothing to use as the first logger and fails with
    // 22.
    EXPECT_EQ(KX_ChainLogger_Constructor2(&chain, std::make_unique<KX_NullLogger>()), 22);

    RecordingLogger active;
    KX_Logger_SetActiveTarget(&active);
    auto second = std::make_unique<RecordingLogger>();
    RecordingLogger* second_view = second.get();
    ASSERT_EQ(KX_ChainLogger_Constructor2(&chain, std::move(second)), 0);
    chain->DoLog(1, 2, "m");
    EXPECT_EQ(active.lines.size(), 1u);
    EXPECT_EQ(second_view->lines.size(), 1u);
    // The active target is a stack object here, so the chain only borrows it.
    chain.reset();  // must not destroy the active target
    // SetActiveTarget returns the previous target; resetting it to null also leaves the shared
    // state clean for later tests.
    EXPECT_EQ(KX_Logger_SetActiveTarget(nullptr), &active);
}

TEST(ActiveTarget, LevelShortcuts) {
    // With no active target the shortcuts do nothing and return 0.
    EXPECT_EQ(KX_InfoLogF(1, "nothing happens"), 0);
    RecordingLogger target;
    KX_Logger_SetLevel(&target, 3);
    EXPECT_EQ(KX_Logger_SetActiveTarget(&target), nullptr);
    KX_MessageLogF(1, "1");
    KX_InfoLogF(1, "2");
    KX_WarnLogF(1, "3");
    KX_AlertLogF(1, "4");
    KX_ErrLogF(1, "5");
    KX_FatalLogF(1, "6");
    KX_LogDirectF(1, 0, "direct");
    KX_Logger_SetActiveTarget(nullptr);
    // With level 3 on the target, the message and info shortcuts fall below it and are dropped;
    // warn, alert, error and fatal log at levels 3 to 6, and the direct call bypasses the level.
    EXPECT_EQ(target.lines, (std::vector<std::string>{"3", "4", "5", "6", "direct"}));
    EXPECT_EQ(target.levels, (std::vector<int>{3, 4, 5, 6, 0}));
}

TEST(MutexedLogger, PassesBothPathsAndInnerResults) {
    auto inner = std::make_unique<RecordingLogger>();
    RecordingLogger* inner_view = inner.get();
    inner_view->result = 13;
    std::unique_ptr<KX_MutexedLogger> logger;
    ASSERT_EQ(KX_MutexedLogger_Constructor(&logger, std::move(inner)), 0);
    EXPECT_TRUE(logger->owns_mutex());
    // The inner result 13 is passed back unchanged on both the formatted and the direct path.
    EXPECT_EQ(logger->DoLog(1, 2, "a"), 13);  // a failure is not reported as success
    EXPECT_EQ(log_direct(logger.get(), 1, 2, "b"), 13);
    EXPECT_EQ(inner_view->lines, (std::vector<std::string>{"a", "b"}));

    // Declared before the logger that borrows it, so it is destroyed after that logger.
    std::mutex shared;
    std::unique_ptr<KX_MutexedLogger> borrowing;
    // The second form uses the caller's mutex, so the logger does not own it.
    ASSERT_EQ(KX_MutexedLogger_Constructor2(&borrowing, std::make_unique<KX_NullLogger>(), &shared), 0);
    EXPECT_FALSE(borrowing->owns_mutex());
    EXPECT_EQ(KX_MutexedLogger_Constructor(&borrowing, nullptr), 22);
}

TEST(BackgroundWriter, DestructorWritesEverythingQueued) {
    // The lines land outside the logger, so they can be checked after it is gone.
    struct Sink {
        std::vector<std::string> lines;
    };
    class SinkLogger : public KX_Logger {
    public:
        explicit SinkLogger(Sink* sink) : sink_(sink) {}
        ~SinkLogger() override { stop_background_writer(); }
        int DoLogString(int, const KX_string& text) override {
            sink_->lines.push_back(text.str());
            return 0;
        }

    private:
        Sink* sink_;
    };

    Sink sink;
    std::vector<std::string> expected;
    auto logger = std::make_unique<SinkLogger>(&sink);
    ASSERT_EQ(KX_Logger_InitMTSupport(logger.get()), 0);
    // A second call while the writer is running is accepted and returns 0.
    ASSERT_EQ(KX_Logger_InitMTSupport(logger.get()), 0);  // already running
    EXPECT_TRUE(logger->has_background_writer());
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(logger->DoLog(1, 2, "line %d", i), 0);
        expected.push_back("line " + std::to_string(i));
    }
    // Destroying the logger must drain the queue first: all 500 lines reach the sink in the order
    // they were logged.
    logger.reset();
    EXPECT_EQ(sink.lines, expected);
}

TEST(SimpleQueue, FirstInFirstOutWithPrivateCopies) {
    std::unique_ptr<KX_simple_queue> queue;
    ASSERT_EQ(KX_simple_queue_create(&queue), 0);
    EXPECT_EQ(KX_simple_queue_create(nullptr), 22);
    KX_string text = KX_string::from("first");
    KX_simple_queue_elem* added = KX_simple_queue_add(queue.get(), text, 2);
    ASSERT_NE(added, nullptr);
    // The queue stores its own clone of the text, so the element's block differs from the
    // caller's.
    EXPECT_NE(added->text.block(), text.block());  // a clone, not a shared copy
    KX_simple_queue_add(queue.get(), KX_string::from("second"), 5);
    auto element = KX_simple_queue_get(queue.get());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text, "first");
    EXPECT_EQ(element->level, 2);
    KX_simple_queue_elem_free(std::move(element));
    // The element returned here is a temporary unique_ptr, freed at the end of the statement.
    EXPECT_EQ(KX_simple_queue_get(queue.get())->text, "second");
    EXPECT_EQ(KX_simple_queue_get(queue.get()), nullptr);
    KX_simple_queue_destroy(&queue);
    EXPECT_EQ(queue, nullptr);
}

TEST(LoggerMutex, ExistsBetweenInitAndDestroy) {
    // Before init there is no mutex; acquire and release then succeed without locking anything.
    EXPECT_EQ(KX_logger_acquire_mutex(), 0);  // no mutex: nothing to lock
    EXPECT_EQ(KX_logger_release_mutex(), 0);
    ASSERT_EQ(KX_logger_init_mutex(), 0);
    // A second init is accepted.
    EXPECT_EQ(KX_logger_init_mutex(), 0);
    EXPECT_EQ(KX_logger_acquire_mutex(), 0);
    EXPECT_EQ(KX_logger_release_mutex(), 0);
    EXPECT_EQ(KX_logger_destroy_mutex(), 0);
}

}  // namespace

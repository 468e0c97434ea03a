// The arithmetic and layout of the progress line.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/kx_charset.h"
#include "tool/skarpel_progress.h"

namespace {

constexpr uint32_t kUnknown = std::numeric_limits<uint32_t>::max();

UpdateDownloadProgress record(uint32_t done, uint32_t total, uint32_t file_bytes,
                              uint32_t file_size) {
    UpdateDownloadProgress progress{};
    progress.totalBytesDone = done;
    progress.totalBytes = total;
    progress.fileBytes = file_bytes;
    progress.fileSize = file_size;
    progress.filesDone = 2;
    progress.filesTotal = 7;
    static char source[] = "http://server/path/module.bin";
    progress.source = source;
    return progress;
}

TEST(ProgressTest, NumbersStayInRangeForEveryRecord) {
    struct Case {
        const char* what;
        UpdateDownloadProgress progress;
        int64_t elapsed;
        double total_percent;
        int64_t file_percent;
        int64_t seconds_left;
        double speed;
    };
    const Case cases[] = {
        {"half done after 10 s", record(512 * 1024, 1024 * 1024, 50, 100), 10, 50, 50, 10, 51.2},
        {"nothing done yet", record(0, 1000, 0, 100), 5, 0, 0, 0, 0},
        {"less than a second", record(500, 1000, 10, 100), 0, 50, 10, 0, 0},
        {"more done than announced", record(2000, 1000, 300, 100), 4, 100, 100, 0, 2000.0 / 4096},
        {"total size unknown", record(1000, kUnknown, 10, kUnknown), 2, 0, 0, 0, 1000.0 / 2048},
        {"total size zero", record(1000, 0, 10, 0), 2, 0, 0, 0, 1000.0 / 2048},
        {"sizes near the 32-bit limit", record(kUnknown - 1, kUnknown - 1, kUnknown - 2,
                                               kUnknown - 1), 1, 100, 99, 0,
         (kUnknown - 1) / 1024.0},
        {"long run, little done", record(1, kUnknown - 1, 1, 2), 1000000, 0, 50,
         int64_t{kUnknown - 2} * 1000000, 1.0 / (1000000 * 1024.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SkarpelProgressNumbers numbers = SkarpelProgressCompute(c.progress, c.elapsed);
        EXPECT_NEAR(numbers.totalPercent, c.total_percent, 1e-6);
        EXPECT_EQ(numbers.filePercent, c.file_percent);
        EXPECT_EQ(numbers.secondsLeft, c.seconds_left);
        EXPECT_NEAR(numbers.speedKiB, c.speed, 1e-9);
    }
}

TEST(ProgressTest, TimeLeftUsesTheLargestUnitFirst) {
    SkarpelProgressState state;
    SkarpelCallbacksInitProgress(&state);
    EXPECT_EQ(SkarpelProgressFormatTimeLeft(state, 0), "0s");
    EXPECT_EQ(SkarpelProgressFormatTimeLeft(state, 60), "60s");
    EXPECT_EQ(SkarpelProgressFormatTimeLeft(state, 61), "1min 1s");
    EXPECT_EQ(SkarpelProgressFormatTimeLeft(state, 3600), "60min 0s");
    EXPECT_EQ(SkarpelProgressFormatTimeLeft(state, 3661), "1h 1min 1s");
    EXPECT_EQ(SkarpelProgressFormatTimeLeft(state, 90061), "1d 1h 1min 1s");
    EXPECT_EQ(SkarpelProgressFormatTimeLeft(state, -5), "0s");
}

TEST(ProgressTest, TheLineShrinksWithTheConsole) {
    SkarpelProgressState state;
    SkarpelCallbacksInitProgress(&state);
    const UpdateDownloadProgress progress = record(450, 1000, 50, 100);

    state.width = 120;
    std::string line = SkarpelProgressBuildLine(state, progress, 10);
    EXPECT_EQ(utf8_strlen(line.c_str()), 119u);
    EXPECT_EQ(line.rfind("Total progress: 45% [ Downloading: 2/7 module.bin 100 (50%)]", 0), 0u)
        << line;
    EXPECT_NE(line.find("Speed: 0 kB/s Eta: 12s"), std::string::npos) << line;
    EXPECT_EQ(line.back(), 's');

    // Too narrow for the file line: only the total-progress text.
    state.width = 30;
    line = SkarpelProgressBuildLine(state, progress, 10);
    EXPECT_EQ(line, "Total progress: 45%          ");

    // Narrower than the total-progress text: only the percentage.
    state.width = 10;
    EXPECT_EQ(SkarpelProgressBuildLine(state, progress, 10), "45%      ");

    // Widths outside any console are clamped instead of overflowing.
    for (const int width : {0, -7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        state.width = width;
        const std::string clamped = SkarpelProgressBuildLine(state, progress, 10);
        EXPECT_LE(clamped.size(), static_cast<size_t>(SKARPEL_PROGRESS_MAX_WIDTH)) << width;
    }
}

TEST(ProgressTest, WordingsPutTheValuesBetweenTheirPieces) {
    SkarpelProgressWording wording{{"a ", " b ", ""}};
    EXPECT_EQ(wording.fill({"1", "2"}), "a 1 b 2");
    // A value that looks like a printf conversion stays text.
    EXPECT_EQ(wording.fill({"%s%n", "%%"}), "a %s%n b %%");
    EXPECT_EQ(wording.fill({"1"}), "a 1 b ");
}

}  // namespace

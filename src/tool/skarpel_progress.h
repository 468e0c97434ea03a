// The one-line download progress display and the arithmetic behind it.
//
// The line starts with a carriage return and never ends with a newline: it is rewritten in place
// while files are downloaded ("show-progress"). It shows the total percentage, the current file
// and, on a console wide enough, the speed and the time left.
//
// Wording comes from the message file (2028-2031) once SkarpelCallbacksSetProgress ran. Message
// texts are never used as printf formats: each wording is kept as literal pieces between which
// the finished values are put.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "common/update_records.h"

struct SkarpelData;

// A wording with n value places: n + 1 literal pieces, the values going between them.
struct SkarpelProgressWording {
    std::vector<std::string> pieces;

    // The pieces with the values put between them; missing values are left out.
    std::string fill(const std::vector<std::string>& values) const;
};

struct SkarpelProgressState {
    int width = 120;   // console columns; clamped whenever it is read
    int height = 40;   // console lines
    int64_t startTime = 0;       // microseconds; set when the downloads start
    int64_t lastRedrawTime = 0;  // microseconds; 0 before the first redraw
    SkarpelProgressWording totalProgress;  // one value: the percentage with its "%"
    SkarpelProgressWording fileLine;       // one value: "done/total name size (percent%)"
    SkarpelProgressWording speedLine;      // two values: kB/s, time left
    SkarpelProgressWording seconds;        // s
    SkarpelProgressWording minutes;        // min, s
    SkarpelProgressWording hours;          // h, min, s
    SkarpelProgressWording days;           // d, h, min, s
    bool winchHandled = false;             // the SIGWINCH handler is installed
};

// Set by the SIGWINCH handler; the drawing code reads the console size again when it is set.
extern volatile std::sig_atomic_t g_SkarpelConsoleResized;

// Console widths outside this range are clamped, so that no arithmetic on them can overflow and
// no line buffer grows without bound.
inline constexpr int SKARPEL_PROGRESS_MIN_WIDTH = 1;
inline constexpr int SKARPEL_PROGRESS_MAX_WIDTH = 4096;
// Chunk callbacks closer together than this redraw only once.
inline constexpr int64_t SKARPEL_PROGRESS_REDRAW_US = 200000;

// Width 120, height 40, the console size when it can be read, the untranslated wordings. 0.
int SkarpelCallbacksInitProgress(SkarpelProgressState* state);
// Takes the wordings from the message file, starts the clock and handles SIGWINCH. 0, or -1 when
// the days wording has fewer than four values (the time wordings it could not give stay
// untranslated and SIGWINCH is not handled).
int SkarpelCallbacksSetProgress(SkarpelProgressState* state);
// Restores the default action of SIGWINCH. 0.
int SkarpelCallbacksUnsetProgress(SkarpelProgressState* state);
// Releases the wordings. 0.
int SkarpelCallbacksUninitProgress(SkarpelProgressState* state);
void SkarpelCallbacksSigWinch(int signal_number);

// The numbers of one redraw, computed in 64 bits from the engine's progress record.
struct SkarpelProgressNumbers {
    double totalPercent = 0;     // 0-100
    int64_t filePercent = 0;     // 0-100
    int64_t secondsLeft = 0;     // >= 0
    double speedKiB = 0;         // kB/s, 0 while less than a second has passed
    bool totalKnown = false;     // total size known (not 0 and not the unknown marker)
};

// elapsed_seconds: whole seconds since the downloads started.
SkarpelProgressNumbers SkarpelProgressCompute(const UpdateDownloadProgress& progress,
                                              int64_t elapsed_seconds);
// The time left as text, with the largest unit first.
std::string SkarpelProgressFormatTimeLeft(const SkarpelProgressState& state, int64_t seconds);
// The whole line (without the leading "\r"), padded with blanks to width - 1 characters.
std::string SkarpelProgressBuildLine(const SkarpelProgressState& state,
                                     const UpdateDownloadProgress& progress,
                                     int64_t elapsed_seconds);
// Draws the line for the record to the standard-output appender; see the .cpp for when.
void SkarpelProgressDraw(SkarpelData* data, const UpdateDownloadProgress* progress, bool force);
// Wipes the progress line when the display is on.
void SkarpelUtilsLogEmptyLineToStdout(SkarpelData* data);

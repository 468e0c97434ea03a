// The progress line: wordings, arithmetic and drawing.
#include "tool/skarpel_progress.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/kx_charset.h"
#include "base/kx_console.h"
#include "logging/kxmres_wrap.h"
#include "logging/log_calls.h"
#include "logging/logger_wrap.h"
#include "tool/skarpel_data.h"

// Only the SIGWINCH handler sets this flag. SkarpelProgressDraw clears it before reading the
// console size again. The sig_atomic_t type makes the write from the handler a single indivisible
// store.
volatile std::sig_atomic_t g_SkarpelConsoleResized = 0;

namespace {

constexpr int kLevelInfo = 2;
// Put in place of every value when a wording is fetched from the message file, so that the
// wording can be cut into literal pieces. The message file holds no control characters.
constexpr char kValueMarker = '\x1f';
// The engine's marker for a size it does not know.
constexpr uint32_t kUnknownSize = std::numeric_limits<uint32_t>::max();

// These are the message ids that SkarpelCallbacksSetProgress fetches. The total and file-line
// messages take one value each and the speed message takes two. The days message takes four values
// and must begin with its first value.
constexpr int kMessageTotal = 2028;
constexpr int kMessageFileLine = 2029;
constexpr int kMessageSpeed = 2030;
constexpr int kMessageDays = 2031;

int64_t now_microseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Keeps a width in the range 1 to 4096. A reported width of 10000 becomes 4096, and 0 or a
// negative number becomes 1.
int clamp_width(int width) {
    return std::clamp(width, SKARPEL_PROGRESS_MIN_WIDTH, SKARPEL_PROGRESS_MAX_WIDTH);
}

// If the size call fails or reports zero, width and height keep their current values. Only a
// positive column count replaces the width, and it is clamped first.
void read_console_size(SkarpelProgressState* state) {
    int columns = 0;
    int rows = 0;
    if (KX_console_size_get(&columns, &rows) != 0) return;
    if (columns > 0) state->width = clamp_width(columns);
    if (rows > 0) state->height = rows;
}

// Builds an untranslated wording. The list must hold one piece more than the value places. For
// example, {"Speed: ", " kB/s Eta: ", ""} has two value places.
SkarpelProgressWording wording(std::initializer_list<const char*> pieces) {
    SkarpelProgressWording result;
    for (const char* piece : pieces) result.pieces.emplace_back(piece);
    return result;
}

// Cuts a text at the value markers; false unless it holds exactly `values` markers.
bool cut_at_markers(const KX_string& text, size_t values, SkarpelProgressWording* out) {
    // The loop always adds one piece more than it finds markers. Once no marker is left, find
    // returns npos and substr(0, npos) takes the rest of the text. If the count does not match,
    // *out is left untouched, so the earlier wording stays.
    SkarpelProgressWording cut;
    std::string_view rest = text.view();
    for (;;) {
        const size_t marker = rest.find(kValueMarker);
        cut.pieces.emplace_back(rest.substr(0, marker));
        if (marker == std::string_view::npos) break;
        rest.remove_prefix(marker + 1);
    }
    if (cut.pieces.size() != values + 1) return false;
    *out = std::move(cut);
    return true;
}

// The wording of a message, fetched with a marker for each of its values.
bool translated(int message_id, size_t values, SkarpelProgressWording* out) {
    // A one-character string holding only the marker. It is passed as every value, so the fetched
    // text carries a marker wherever a value belongs.
    const char marker[] = {kValueMarker, '\0'};
    const char* args[5] = {marker, marker, marker, marker, nullptr};
    // Ends the argument list after the wording's own value count. Because the array has five
    // slots, values can be at most 4.
    args[values] = nullptr;
    KX_string text;
    if (KxmresWrapGetMessage(loggerWrapCtx.messageResource.get(), &text, message_id, args) != 0) {
        return false;
    }
    return cut_at_markers(text, values, out);
}

// The shorter time wordings are the tails of the days wording: from its hours value on, from its
// minutes value on, and from its seconds value on.
SkarpelProgressWording tail_of(const SkarpelProgressWording& days, size_t first_value) {
    // Starts with an empty leading piece, then copies the days pieces that follow value place
    // first_value. With days {"", "d ", "h ", "min ", "s"} and first_value 1, this gives {"", "h
    // ", "min ", "s"}: the hours wording, with three values.
    SkarpelProgressWording tail;
    tail.pieces.emplace_back();
    tail.pieces.insert(tail.pieces.end(), days.pieces.begin() + static_cast<long>(first_value) + 1,
                       days.pieces.end());
    return tail;
}

std::string number_text(int64_t value) { return std::to_string(value); }

std::string percent_text(double percent) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f%%", percent);
    return buffer;
}

// Counts UTF-8 characters rather than bytes. This keeps the width arithmetic right for translated
// texts that contain multibyte letters.
size_t characters(const std::string& text) { return utf8_strlen(text.c_str()); }

// Returns the text after the last '/', or the whole path when it has no slash. Returns an empty
// string for null.
std::string last_component(const char* path) {
    if (path == nullptr) return {};
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Only records for an element that exists, is not named "genericE" and has present equal to 0 are
// drawn.
bool is_index_download(const UpdateDownloadProgress& progress) {
    return progress.element && std::strcmp(progress.element.name(), "genericE") != 0 &&
           progress.present == 0;
}

}  // namespace

// Value i-1 goes in front of piece i, so nothing ever precedes the first piece. Values beyond the
// last value place are ignored, and missing values leave their places empty. For example, pieces
// {"", "min ", "s"} with values {"2", "5"} give "2min 5s".
std::string SkarpelProgressWording::fill(const std::vector<std::string>& values) const {
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0 && i - 1 < values.size()) text += values[i - 1];
        text += pieces[i];
    }
    return text;
}

// The untranslated wordings let a line be drawn before the message file is read. The console size
// replaces the 120 by 40 default whenever it can be read.
int SkarpelCallbacksInitProgress(SkarpelProgressState* state) {
    state->width = 120;
    state->height = 40;
    state->startTime = 0;
    state->lastRedrawTime = 0;
    read_console_size(state);
    state->totalProgress = wording({"Total progress: ", ""});
    state->fileLine = wording({"[ Downloading: ", "]"});
    state->speedLine = wording({"Speed: ", " kB/s Eta: ", ""});
    state->seconds = wording({"", "s"});
    state->minutes = wording({"", "min ", "s"});
    state->hours = wording({"", "h ", "min ", "s"});
    state->days = wording({"", "d ", "h ", "min ", "s"});
    state->startTime = now_microseconds();
    return 0;
}

int SkarpelCallbacksSetProgress(SkarpelProgressState* state) {
    // The results are ignored on purpose. A failed lookup or a wrong marker count leaves the
    // untranslated wording in place.
    translated(kMessageTotal, 1, &state->totalProgress);
    translated(kMessageFileLine, 1, &state->fileLine);
    translated(kMessageSpeed, 2, &state->speedLine);
    // The clock runs from the start of the downloads, not from the start of the run.
    state->startTime = now_microseconds();
    state->lastRedrawTime = 0;
    SkarpelProgressWording days;
    // The shorter forms are cut from the days wording, which must begin with its first value.
    if (!translated(kMessageDays, 4, &days) || !days.pieces.front().empty()) return -1;
    state->days = days;
    state->hours = tail_of(days, 1);
    state->minutes = tail_of(days, 2);
    state->seconds = tail_of(days, 3);

    // SA_RESTART makes system calls interrupted by a resize continue instead of failing with
    // EINTR. winchHandled records whether installing the handler succeeded, so the unset step acts
    // only in that case.
    struct sigaction action {};
    action.sa_handler = SkarpelCallbacksSigWinch;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    state->winchHandled = sigaction(SIGWINCH, &action, nullptr) == 0;
    return 0;
}

int SkarpelCallbacksUnsetProgress(SkarpelProgressState* state) {
    // Installs SIG_DFL, not whatever handler was set before SkarpelCallbacksSetProgress ran.
    if (state->winchHandled) std::signal(SIGWINCH, SIG_DFL);
    state->winchHandled = false;
    return 0;
}

int SkarpelCallbacksUninitProgress(SkarpelProgressState* state) {
    for (SkarpelProgressWording* text :
         {&state->totalProgress, &state->fileLine, &state->speedLine, &state->seconds,
          &state->minutes, &state->hours, &state->days}) {
        text->pieces.clear();
    }
    return 0;
}

// Only sets a flag: reading the console size is not safe inside a signal handler.
void SkarpelCallbacksSigWinch(int) { g_SkarpelConsoleResized = 1; }

SkarpelProgressNumbers SkarpelProgressCompute(const UpdateDownloadProgress& progress,
                                              int64_t elapsed_seconds) {
    SkarpelProgressNumbers numbers;
    const int64_t elapsed = std::max<int64_t>(elapsed_seconds, 0);
    const int64_t total = progress.totalBytes;
    const int64_t done = progress.totalBytesDone;
    // Example: total 10,000,000 bytes, 2,500,000 done and 10 s elapsed. The percentage is 25 and
    // the remaining bytes are 7,500,000. Time left is 7,500,000 × 10 / 2,500,000 = 30 s, and speed
    // is 2,500,000 / (10 × 1024) ≈ 244 kB/s.
    numbers.totalKnown = total != 0 && progress.totalBytes != kUnknownSize;
    if (numbers.totalKnown) {
        numbers.totalPercent = std::clamp(static_cast<double>(done) * 100.0 /
                                              static_cast<double>(total), 0.0, 100.0);
        const int64_t remaining = std::max<int64_t>(total - done, 0);
        // secondsLeft stays 0 until at least one byte is done, which also avoids dividing by zero.
        if (done > 0) numbers.secondsLeft = remaining * elapsed / done;
    }
    if (progress.fileSize != 0 && progress.fileSize != kUnknownSize) {
        // fileBytes is widened to 64 bits before it is multiplied by 100.
        const int64_t file_percent = int64_t{progress.fileBytes} * 100 / progress.fileSize;
        numbers.filePercent = std::clamp<int64_t>(file_percent, 0, 100);
    }
    if (elapsed > 0) {
        numbers.speedKiB = static_cast<double>(done) / (static_cast<double>(elapsed) * 1024.0);
    }
    return numbers;
}

// Each boundary belongs to the smaller unit. 60 gives "60s", 3600 gives "60min 0s", 86400 gives
// "24h 0min 0s", and 3661 gives "1h 1min 1s".
std::string SkarpelProgressFormatTimeLeft(const SkarpelProgressState& state, int64_t seconds) {
    const int64_t t = std::max<int64_t>(seconds, 0);
    if (t <= 60) return state.seconds.fill({number_text(t)});
    if (t <= 3600) return state.minutes.fill({number_text(t / 60), number_text(t % 60)});
    if (t <= 86400) {
        return state.hours.fill(
            {number_text(t / 3600), number_text((t / 60) % 60), number_text(t % 60)});
    }
    return state.days.fill({number_text(t / 86400), number_text((t / 3600) % 24),
                            number_text((t / 60) % 60), number_text(t % 60)});
}

std::string SkarpelProgressBuildLine(const SkarpelProgressState& state,
                                     const UpdateDownloadProgress& progress,
                                     int64_t elapsed_seconds) {
    const size_t width = static_cast<size_t>(clamp_width(state.width));
    const SkarpelProgressNumbers numbers = SkarpelProgressCompute(progress, elapsed_seconds);
    const std::string percent = percent_text(numbers.totalPercent);
    std::string line = state.totalProgress.fill({percent});
    // If even the total wording leaves no room, the line shrinks to the bare percentage. Otherwise
    // the file part follows after a blank when it fits. The speed part is right-aligned, and left
    // out when it does not fit.
    if (characters(line) + 1 < width) {
        const std::string file_values =
            std::to_string(progress.filesDone) + "/" + std::to_string(progress.filesTotal) + " " +
            last_component(progress.source) + " " + std::to_string(progress.fileSize) + " (" +
            percent_text(static_cast<double>(numbers.filePercent)) + ")";
        const std::string file_line = state.fileLine.fill({file_values});
        if (width > characters(line) + characters(file_line) + 2) {
            line += " " + file_line;
            char speed[32];
            std::snprintf(speed, sizeof speed, "%.0f", numbers.speedKiB);
            const std::string speed_line = state.speedLine.fill(
                {speed, SkarpelProgressFormatTimeLeft(state, numbers.secondsLeft)});
            const size_t used = characters(line) + characters(speed_line) + 1;
            // Example: width 80, total part 20 characters, file part 30 and speed part 25. The
            // line reaches 51 characters after the file part, and used comes to 77. Three blanks
            // then push the speed part so the line ends at 79 characters.
            if (width > used) line += std::string(width - used, ' ') + speed_line;
        }
    } else {
        line = percent;
    }
    const size_t length = characters(line);
    // Pads every line to width - 1 characters, so a shorter line fully covers a longer one drawn
    // before it.
    if (length + 1 < width) line.append(width - 1 - length, ' ');
    return line;
}

void SkarpelProgressDraw(SkarpelData* data, const UpdateDownloadProgress* progress, bool force) {
    if (progress == nullptr || data == nullptr || !data->showProgress) return;
    if (loggerWrapCtx.stdoutAppender == nullptr) return;
    SkarpelProgressState* state = &data->progress;
    const int64_t now = now_microseconds();
    // Only force skips the 200 ms rate check. The timestamp is updated before the record filter,
    // so a skipped record still uses up the window.
    if (!force && (now < state->lastRedrawTime ||
                   now - state->lastRedrawTime < SKARPEL_PROGRESS_REDRAW_US)) {
        return;
    }
    state->lastRedrawTime = now;
    if (!is_index_download(*progress)) return;
    // The flag is consumed here, outside the handler, where reading the console size is allowed.
    if (g_SkarpelConsoleResized != 0) {
        g_SkarpelConsoleResized = 0;
        read_console_size(state);
    }
    // Whole seconds, truncated. A clock reading earlier than startTime counts as 0.
    const int64_t elapsed = std::max<int64_t>(now - state->startTime, 0) / 1000000;
    const std::string line = SkarpelProgressBuildLine(*state, *progress, elapsed);
    // The leading "\r" moves the cursor back to the start of the line, so the new line overwrites
    // the old one.
    Log(loggerWrapCtx.stdoutAppender.get(), 0, kLevelInfo, "\r%s", line.c_str());
}

void SkarpelUtilsLogEmptyLineToStdout(SkarpelData* data) {
    if (data == nullptr || loggerWrapCtx.stdoutAppender == nullptr || !data->showProgress) return;
    const int width = clamp_width(data->progress.width);
    const std::string blanks(static_cast<size_t>(width), ' ');
    // Blanks the full width between two carriage returns. This clears the line and leaves the
    // cursor at its start for the next output.
    Log(loggerWrapCtx.stdoutAppender.get(), 0, kLevelInfo, "\r%s\r", blanks.c_str());
}

// The engine callbacks.
#include "tool/skarpel_callbacks.h"

#include <cstring>
#include <string>

#include "logging/log_calls.h"
#include "logging/logger_wrap.h"
#include "tool/skarpel_data.h"
#include "tool/skarpel_progress.h"

namespace {

// Message ids and the level handed to the logger for the three per-file lines and for the
// progress-line wipe.
constexpr int kLevelInfo = 2;
constexpr int kMessageProgressReset = 168;
constexpr int kMessageIndexFile = 2007;
constexpr int kMessageLocalCopy = 2018;
constexpr int kMessageOtherFile = 2021;

// Reads the flag that the signal handler sets; a non-zero value stops each progress callback with
// -1.
bool interrupted() { return globalSkarpelCtx.interrupted != 0; }

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

void log_file_start(const UpdateDownloadProgress& progress) {
    // filesDone counts finished files, so the file now starting is number filesDone + 1, widened
    // to 64 bits so the addition cannot wrap: filesDone 3 is logged as "4".
    const std::string number = std::to_string(uint64_t{progress.filesDone} + 1);
    // A file already present locally gets the local-copy line with its number and destination
    // only.
    if (progress.present != 0) {
        Log2(nullptr, 0, kLevelInfo, 0, kMessageLocalCopy, number.c_str(),
             text_or_empty(progress.destination));
    } else if (progress.element && std::strcmp(progress.element.name(), "genericE") != 0) {
        Log3(nullptr, 0, kLevelInfo, 0, kMessageIndexFile, number.c_str(),
             text_or_empty(progress.source), text_or_empty(progress.destination));
    } else {
        Log2(nullptr, 0, kLevelInfo, 0, kMessageOtherFile, text_or_empty(progress.source),
             text_or_empty(progress.destination));
    }
}

}  // namespace

int SkarpelSetUpdateCallbacks(UpdateCallbacks* callbacks) {
    *callbacks = UpdateCallbacks{};
    callbacks->log = LogCb;
    callbacks->server = DownloadServerCb;
    callbacks->file = DownloadFileCb;
    callbacks->chunk = DownloadFileChunkCb;
    callbacks->done = DownloadFileDoneCb;
    return 0;
}

int LogCb(int level, int code, int message_id, void*, const char* const* args) {
    // Message 168 never reaches the logger; it only writes an empty line to standard output over
    // the progress line.
    if (message_id == kMessageProgressReset) {
        SkarpelUtilsLogEmptyLineToStdout(globalSkarpelCtx.context);
        return 0;
    }
    LoggerWrapDoLogUpdate(&loggerWrapCtx, 0, level, code, message_id, args);
    return 0;
}

int DownloadServerCb(const char*, uint8_t*) { return 0; }

int DownloadFileCb(UpdateDownloadProgress* progress, void*) {
    // The interrupt is checked before anything else, so an interrupted run neither logs nor draws.
    if (interrupted()) return -1;
    if (progress != nullptr) log_file_start(*progress);
    // File start and file end pass true as the last argument, each block passes false.
    SkarpelProgressDraw(globalSkarpelCtx.context, progress, true);
    return 0;
}

int DownloadFileChunkCb(UpdateDownloadProgress* progress, void*) {
    if (interrupted()) return -1;
    SkarpelProgressDraw(globalSkarpelCtx.context, progress, false);
    return 0;
}

int DownloadFileDoneCb(UpdateDownloadProgress* progress, void*) {
    if (interrupted()) return -1;
    SkarpelProgressDraw(globalSkarpelCtx.context, progress, true);
    return 0;
}

// Start-up messages and the final report.
#include "tool/skarpel_report.h"

#include <string>

#include "logging/log_calls.h"
#include "logging/logger_wrap.h"
#include "options/long_strings_util.h"
#include "tool/skarpel_data.h"
#include "tool/skarpel_progress.h"
#include "tool/skarpel_user_agent.h"

namespace {

constexpr int kLevelDebug = 0;
constexpr int kLevelInfo = 2;
constexpr int kLevelError = 5;

KX_Logger* stdout_appender() { return loggerWrapCtx.stdoutAppender.get(); }
KX_Logger* stderr_appender() { return loggerWrapCtx.stderrAppender.get(); }

// Removes every trailing "\n" and "\r", so a text ending in "\r\n" loses both characters. The
// caller then adds exactly one "\n".
void strip_line_ends(std::string* text) {
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
}

void report_success(SkarpelData* data, bool nothing_dirty) {
    // Message 2019 heads the file list only when the list is not empty. Both outcomes end with the
    // outcome message and message 2040 with the archive path.
    if (!nothing_dirty) {
        const int32_t count = KX_dynarray_count_get(data->updatedFiles.get());
        if (count > 0) Log0(stdout_appender(), 0, kLevelInfo, 0, 2019);
        for (int32_t i = 0; i < count; ++i) {
            Log(stdout_appender(), 0, kLevelInfo, "%s\n",
                KX_strarray_item_get_cstr(data->updatedFiles.get(), static_cast<uint32_t>(i)));
        }
    }
    Log0(stdout_appender(), 0, kLevelInfo, 0, nothing_dirty ? 2003 : 2002);
    Log1(stdout_appender(), 0, kLevelInfo, 0, 2040, data->archivePath.c_str());
}

// Each collected error gets the prefix "Error: ", is wrapped to the progress width and goes to
// standard error. The line ends are stripped both before and after wrapping, so each entry ends
// with exactly one newline.
void report_errors(SkarpelData* data, const char* program_name, bool option_error) {
    const int32_t count =
        data->errorLogs != nullptr ? KX_dynarray_count_get(data->errorLogs.get()) : 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string text = "Error: ";
        text += KX_strarray_item_get_cstr(data->errorLogs.get(), static_cast<uint32_t>(i));
        strip_line_ends(&text);
        std::string wrapped(
            LongStringsUtil_ReformatLongString(KX_string::from(text), 0, data->progress.width)
                .view());
        strip_line_ends(&wrapped);
        Log(stderr_appender(), 0, kLevelError, "%s\n", wrapped.c_str());
    }
    // The blank line and message 2034 need both an option error and a program name.
    if (option_error && program_name != nullptr) {
        Log(stdout_appender(), 0, kLevelInfo, "%s", "\n");
        Log1(stdout_appender(), 0, kLevelInfo, 0, 2034, program_name);
    }
}

}  // namespace

void SkarpelPrintProxySettings(SkarpelData* data) {
    const UpdateData& update = data->update;
    // A non-empty proxy host takes precedence over useSystemProxy. The port is turned into text
    // because the message takes text values.
    if (update.proxyHost != nullptr && update.proxyHost[0] != '\0') {
        const std::string port = std::to_string(update.proxyPort);
        Log2(nullptr, 0, kLevelInfo, 0, 2037, update.proxyHost, port.c_str());
    } else {
        Log0(nullptr, 0, kLevelInfo, 0, update.useSystemProxy ? 2036 : 2035);
    }
}

void SkarpelLogStartup(SkarpelData* data, const SkarpelUserAgent& agent) {
    Log1(nullptr, 0, kLevelInfo, 0, 2009, SKARPEL_VERSION);
    Log2(nullptr, 0, kLevelInfo, 0, 2010, SkarpelUserAgentOsName(agent).c_str(),
         SkarpelUserAgentOsDetails(agent).c_str());
    Log1(nullptr, 0, kLevelInfo, 0, 2004, data->stagingDirectory.c_str());
    Log1(nullptr, 0, kLevelInfo, 0, 2005, data->backupDirectory.c_str());
    Log1(nullptr, 0, kLevelInfo, 0, 2006, data->tempDirectory.c_str());
    Log1(nullptr, 0, kLevelInfo, 0, 2042, data->cacheDirectory.c_str());
    Log(nullptr, 0, kLevelDebug, "Command Line: %s%s\n", data->programFullName.c_str(),
        data->programArgsMasked.c_str());
    SkarpelPrintProxySettings(data);
}

void SkarpelLogToStdStreams(SkarpelData* data, const char* program_name, bool option_error,
                            SkarpelReport report) {
    if (stdout_appender() == nullptr || stderr_appender() == nullptr) return;
    // The progress line is wiped first, so the report never starts in the middle of it.
    SkarpelUtilsLogEmptyLineToStdout(data);
    switch (report) {
    case SkarpelReport::Updated: report_success(data, false); break;
    case SkarpelReport::NothingDirty: report_success(data, true); break;
    case SkarpelReport::Error: report_errors(data, program_name, option_error); break;
    }
}

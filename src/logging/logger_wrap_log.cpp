// The logging facade: sending texts and numbered messages to the appenders.
#include <cerrno>
#include <new>

#include "logging/kxmres_wrap.h"
#include "logging/logger_wrap.h"

namespace {

// Sends a finished text to one named appender or to every listed appender (with the error
// list and the message callback). The text is passed as an argument, never as a format.
int log_text(KX_Logger* appender, LoggerWrap* wrap, int callback_id, int level,
             const KX_string& text) {
    const LoggerWrapSettings* settings = wrap->settings;
    if (appender != nullptr) {
        if (settings != nullptr && settings->quiet != nullptr && *settings->quiet) return 0;
        return appender->DoLog(LOGGER_WRAP_FACILITY, level, "%s", text.c_str());
    }
    if (settings != nullptr) {
        // Errors are collected even when quiet is set: they make the final report.
        if (level == KX_LOG_LEVEL_ERROR && settings->errorList != nullptr &&
            *settings->errorList != nullptr) {
            KX_dynarray_add(settings->errorList->get(), text);
        }
        if (settings->messageCallback != nullptr && callback_id != 0) {
            settings->messageCallback(&text, callback_id, level);
        }
    }
    int result = 0;
    for (KX_Logger* listed : wrap->appenders) {
        result = listed->DoLog(LOGGER_WRAP_FACILITY, level, "%s", text.c_str());
    }
    return result;
}
}  // namespace

int LoggerWrapDoSpecialLogUpdater(KX_Logger* appender, LoggerWrap* wrap, int callback_id,
                                  int level, const char* format, va_list args) {
    if (wrap == nullptr || format == nullptr) return EINVAL;
    if (appender != nullptr && wrap->settings != nullptr && wrap->settings->quiet != nullptr &&
        *wrap->settings->quiet) {
        return 0;
    }
    KX_string text;
    va_list copy;
    va_copy(copy, args);
    const bool formatted = KX_string_vprintf(&text, format, copy);
    va_end(copy);
    if (!formatted) return ENOMEM;
    return log_text(appender, wrap, callback_id, level, text);
}

int LoggerWrapDoLogUpdater(KX_Logger* appender, LoggerWrap* wrap, int callback_id, int level,
                           int, int message_id, const char* const* args) {
    if (wrap == nullptr) return EINVAL;
    KX_string text;
    // A failed lookup leaves the text empty: an empty line is logged, logging goes on.
    KxmresWrapGetMessage(wrap->messageResource.get(), &text, message_id, args);
    if (!KX_string_append_char(&text, '\n', 1)) return ENOMEM;
    return log_text(appender, wrap, callback_id, level, text);
}

int LoggerWrapDoLogUpdate(LoggerWrap* wrap, int callback_id, int engine_level, int status,
                          int message_id, const char* const* args) {
    return LoggerWrapDoLogUpdater(nullptr, wrap, callback_id, LoggerWrapEngineLevel(engine_level),
                                  status, message_id, args);
}

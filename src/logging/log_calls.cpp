// The tool's log call families over loggerWrapCtx.
#include "logging/log_calls.h"

#include "logging/logger_wrap.h"
#include "logging/text_args.h"

// The texts are copied before va_end, and only copies.array() reaches the logger. A failed copy
// returns its status and nothing is logged.
int CupdcomLoggerProcessLog(KX_Logger* appender, int callback_id, int level, int status,
                            int message_id, int count, ...) {
    TextArgs copies;
    va_list args;
    va_start(args, count);
    const int copied = copies.copy(count, args);
    // The list is ended before logging, since only the copies are used after this point.
    va_end(args);
    if (copied != 0) return copied;  // nothing is logged
    return LoggerWrapDoLogUpdater(appender, &loggerWrapCtx, callback_id, level, status, message_id,
                                  copies.array());
}

int Log0(KX_Logger* appender, int callback_id, int level, int status, int message_id) {
    // Count 0 with no trailing arguments.
    return CupdcomLoggerProcessLog(appender, callback_id, level, status, message_id, 0);
}

int Log1(KX_Logger* appender, int callback_id, int level, int status, int message_id,
         const char* a1) {
    // Each fixed-arity form passes a count equal to the number of texts it appends, which keeps
    // the variadic list and its count in step.
    return CupdcomLoggerProcessLog(appender, callback_id, level, status, message_id, 1, a1);
}

int Log2(KX_Logger* appender, int callback_id, int level, int status, int message_id,
         const char* a1, const char* a2) {
    return CupdcomLoggerProcessLog(appender, callback_id, level, status, message_id, 2, a1, a2);
}

int Log3(KX_Logger* appender, int callback_id, int level, int status, int message_id,
         const char* a1, const char* a2, const char* a3) {
    return CupdcomLoggerProcessLog(appender, callback_id, level, status, message_id, 3, a1, a2,
                                   a3);
}

int Log4(KX_Logger* appender, int callback_id, int level, int status, int message_id,
         const char* a1, const char* a2, const char* a3, const char* a4) {
    return CupdcomLoggerProcessLog(appender, callback_id, level, status, message_id, 4, a1, a2,
                                   a3, a4);
}

int Log5(KX_Logger* appender, int callback_id, int level, int status, int message_id,
         const char* a1, const char* a2, const char* a3, const char* a4, const char* a5) {
    return CupdcomLoggerProcessLog(appender, callback_id, level, status, message_id, 5, a1, a2,
                                   a3, a4, a5);
}

int Log(KX_Logger* appender, int callback_id, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The arguments travel as a va_list, and the format is passed on unchanged.
    const int result =
        LoggerWrapDoSpecialLogUpdater(appender, &loggerWrapCtx, callback_id, level, format, args);
    va_end(args);
    return result;
}

int LogError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Same path as Log, with a null appender, callback id 0 and KX_LOG_LEVEL_ERROR.
    const int result = LoggerWrapDoSpecialLogUpdater(nullptr, &loggerWrapCtx, 0,
                                                     KX_LOG_LEVEL_ERROR, format, args);
    va_end(args);
    return result;
}
